#include "platform/curl/CurlClients.h"

#include "platform/curl/CookieStore.h"
#include "platform/curl/Http.h"

std::unique_ptr<THttpClient> TCurlClients::NewClient() {
  return std::make_unique<TIdHTTP>();
}

std::function<std::unique_ptr<THttpClient>()> TCurlClients::NewCookieGroup() {
  auto cookies = std::make_shared<TCookieStore>();
  return [cookies]() -> std::unique_ptr<THttpClient> { return std::make_unique<TIdHTTP>(cookies); };
}
