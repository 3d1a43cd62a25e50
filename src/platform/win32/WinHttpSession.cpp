// Opening a WinHTTP session with the proxy and time limits asked for.
#include "platform/win32/WinHttpSession.h"

#include "platform/win32/SystemError.h"
#include "platform/win32/Utf16.h"

namespace win32 {

namespace {

struct TProxyChoice {
  DWORD access = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
  std::wstring proxy;
  std::wstring bypass;
};

// WinHTTP names a proxy as "host:port"; a scheme in front is dropped.
std::wstring ProxyHostAndPort(const std::string& proxy) {
  const std::size_t scheme = proxy.find("://");
  std::string hostPort = scheme == std::string::npos ? proxy : proxy.substr(scheme + 3);
  while (!hostPort.empty() && hostPort.back() == '/') hostPort.pop_back();
  return Utf8ToUtf16(hostPort);
}

// The current user's proxy as Internet Options set it, when a fixed one is set; otherwise
// WinHTTP's default proxy setting (under Wine, http_proxy). WPAD and PAC files are not read.
TProxyChoice SystemProxy() {
  TProxyChoice choice;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return choice;
  if (config.lpszProxy) {
    choice.access = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    choice.proxy = config.lpszProxy;
    if (config.lpszProxyBypass) choice.bypass = config.lpszProxyBypass;
  }
  for (wchar_t* text : {config.lpszProxy, config.lpszProxyBypass, config.lpszAutoConfigUrl})
    if (text) GlobalFree(text);
  return choice;
}

TProxyChoice ChooseProxy(const std::string& proxy) {
  if (proxy.empty()) return SystemProxy();
  if (proxy == "DIRECT") return {WINHTTP_ACCESS_TYPE_NO_PROXY, {}, {}};
  return {WINHTTP_ACCESS_TYPE_NAMED_PROXY, ProxyHostAndPort(proxy), {}};
}

// Zero is no limit for WinHTTP; the same zero means no stall limit here.
void SetTimeLimits(HINTERNET session, unsigned stallSeconds) {
  const int limit = static_cast<int>(stallSeconds * 1000);
  if (!WinHttpSetTimeouts(session, 0, limit, limit, limit))
    ThrowLastError("cannot set the time limits of a WinHTTP session");
}

}  // namespace

TWinHttpSession::TWinHttpSession(THttpSettings settings) : settings_(std::move(settings)) {
  const TProxyChoice proxy = ChooseProxy(settings_.proxy);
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
