#pragma once
// Basic credentials from the addresses, given to a server that answers 401 or a proxy that
// answers 407, once each: a wrong password ends in the refusal, not in a loop.
#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <optional>

#include "platform/win32/http/WinHttpUrl.h"

namespace win32 {

class TChallengeAnswers {
 public:
  // `server` from the request's URL, `proxy` from the proxy's address; either may be missing.
  TChallengeAnswers(std::optional<TCredentials> server, std::optional<TCredentials> proxy)
      : server_(std::move(server)), proxy_(std::move(proxy)) {}

  // For a response of `status` on `request`: true when its challenge offered the basic scheme
  // and the credentials are now set on the request, which is then to be sent again. Throws
  // TWin32Error when WinHTTP refuses them.
  bool Answer(HINTERNET request, unsigned status);

 private:
  std::optional<TCredentials> server_;
  std::optional<TCredentials> proxy_;
};

}  // namespace win32
