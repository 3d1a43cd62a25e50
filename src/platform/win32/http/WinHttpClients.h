#pragma once
// Makes the run's WinHTTP clients: each alone with its cookies, or in a group sharing them.
#include "engine/HttpClient.h"

class TWinHttpClients : public THttpClients {
 public:
  std::unique_ptr<THttpClient> NewClient() override;
  std::function<std::unique_ptr<THttpClient>()> NewCookieGroup() override;
};
