// Clients and cookie groups: a group is one session source, and so one cookie store.
#include "platform/win32/http/WinHttpClients.h"

#include "platform/win32/http/WinHttpClient.h"

std::unique_ptr<THttpClient> TWinHttpClients::NewClient() {
  return std::make_unique<TWinHttpClient>(std::make_shared<TSessionSource>());
}

std::function<std::unique_ptr<THttpClient>()> TWinHttpClients::NewCookieGroup() {
  auto sessions = std::make_shared<TSessionSource>();
  return [sessions]() -> std::unique_ptr<THttpClient> {
    return std::make_unique<TWinHttpClient>(sessions);
  };
}
