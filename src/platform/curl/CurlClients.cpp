#include "platform/curl/CurlClients.h"

#include "platform/curl/CookieStore.h"
#include "platform/curl/CurlHttpClient.h"

std::unique_ptr<THttpClient> TCurlClients::NewClient() {
  return std::make_unique<TCurlHttpClient>();
}

std::function<std::unique_ptr<THttpClient>()> TCurlClients::NewCookieGroup() {
  auto cookies = std::make_shared<TCookieStore>();
  return [cookies]() -> std::unique_ptr<THttpClient> {
    return std::make_unique<TCurlHttpClient>(cookies);
  };
}
