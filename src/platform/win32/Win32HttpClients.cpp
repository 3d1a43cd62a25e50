// Clients and cookie groups: a group is one session source, and so one cookie store.
#include "platform/win32/Win32HttpClients.h"

#include "platform/win32/Win32HttpClient.h"

std::unique_ptr<THttpClient> TWin32HttpClients::NewClient() {
  return std::make_unique<TWin32HttpClient>(std::make_shared<TSessionSource>());
}

std::function<std::unique_ptr<THttpClient>()> TWin32HttpClients::NewCookieGroup() {
  auto sessions = std::make_shared<TSessionSource>();
  return [sessions]() -> std::unique_ptr<THttpClient> {
    return std::make_unique<TWin32HttpClient>(sessions);
  };
}
