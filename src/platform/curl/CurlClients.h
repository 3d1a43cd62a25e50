#pragma once
// The clients of a run on libcurl.
#include "engine/HttpClient.h"

class TCurlClients : public THttpClients {
 public:
  std::unique_ptr<THttpClient> NewClient() override;
  std::function<std::unique_ptr<THttpClient>()> NewCookieGroup() override;
};
