// Answering an authentication challenge with the basic scheme.
#include "platform/win32/http/WinHttpAuth.h"

#include "platform/win32/system/SystemError.h"

namespace win32 {

namespace {

constexpr unsigned kServerWants = 401;
constexpr unsigned kProxyWants = 407;

// Whether the response's challenge, for `target`, offers the basic scheme.
bool OffersBasic(HINTERNET request, DWORD target) {
  DWORD supported = 0, first = 0, challenged = 0;
  if (!WinHttpQueryAuthSchemes(request, &supported, &first, &challenged)) return false;
  return challenged == target && (supported & WINHTTP_AUTH_SCHEME_BASIC) != 0;
}

}  // namespace

bool TChallengeAnswers::Answer(HINTERNET request, unsigned status) {
  if (status != kServerWants && status != kProxyWants) return false;
  const bool proxy = status == kProxyWants;
  std::optional<TCredentials>& given = proxy ? proxy_ : server_;
  const DWORD target = proxy ? WINHTTP_AUTH_TARGET_PROXY : WINHTTP_AUTH_TARGET_SERVER;
  if (!given || !OffersBasic(request, target)) return false;
  const TCredentials credentials = std::move(*given);
  given.reset();  // used once: a second challenge is a refusal
  if (!WinHttpSetCredentials(request, target, WINHTTP_AUTH_SCHEME_BASIC, credentials.user.c_str(),
                             credentials.password.c_str(), nullptr))
    ThrowLastError(proxy ? "cannot give the proxy its credentials"
                         : "cannot give the server its credentials");
  return true;
}

}  // namespace win32
