// Opening a WinHTTP session with the proxy and time limits asked for.
#include "platform/win32/http/WinHttpSession.h"

#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"

namespace win32 {

namespace {

// Zero is no limit for WinHTTP; the same zero means no stall limit here.
void SetTimeLimits(HINTERNET session, unsigned stallSeconds) {
  const int limit = static_cast<int>(stallSeconds * 1000);
  if (!WinHttpSetTimeouts(session, 0, limit, limit, limit))
    ThrowLastError("cannot set the time limits of a WinHTTP session");
}

}  // namespace

TWinHttpSession::TWinHttpSession(THttpSettings settings, const TProxyChoice& proxy)
    : settings_(std::move(settings)),
      proxyName_(proxy.access == WINHTTP_ACCESS_TYPE_NAMED_PROXY ? Utf16ToUtf8(proxy.proxy) : "") {
  const std::wstring agent = Utf8ToUtf16(settings_.userAgent);
  handle_ = std::make_shared<TWinHttpHandle>(
      WinHttpOpen(agent.c_str(), proxy.access,
                  proxy.proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.proxy.c_str(),
                  proxy.bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : proxy.bypass.c_str(), 0));
  if (!*handle_) ThrowLastError("cannot open a WinHTTP session");
  SetTimeLimits(handle_->Get(), settings_.stallSeconds);
  if (!settings_.caFile.empty())
    caBundle_ = std::make_shared<const TCaBundle>(TCaBundle::Load(settings_.caFile));
}

}  // namespace win32
