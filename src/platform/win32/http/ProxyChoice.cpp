// The proxy settings WinHTTP sessions are opened with.
#include "platform/win32/http/ProxyChoice.h"

#include "core/UrlParts.h"
#include "platform/win32/system/Utf16.h"

namespace win32 {

namespace {

// WinHTTP names a proxy as "host:port"; a scheme in front is dropped, and so are credentials,
// which go to the proxy only when it asks for them.
std::wstring ProxyHostAndPort(const std::string& proxyKey) {
  const std::string proxy = WithoutUserInfo(proxyKey);
  const std::size_t scheme = proxy.find("://");
  std::string hostPort = scheme == std::string::npos ? proxy : proxy.substr(scheme + 3);
  while (!hostPort.empty() && hostPort.back() == '/') hostPort.pop_back();
  return Utf8ToUtf16(hostPort);
}

// Takes a string WinHTTP allocated, and frees it.
std::wstring Take(wchar_t* text) {
  if (!text) return {};
  std::wstring copy = text;
  GlobalFree(text);
  return copy;
}

}  // namespace

TUserProxy ReadUserProxy() {
  TUserProxy user;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return user;
  const std::wstring proxy = Take(config.lpszProxy);
  const std::wstring bypass = Take(config.lpszProxyBypass);
  user.script = Take(config.lpszAutoConfigUrl);
  if (!proxy.empty()) user.fixed = {WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy, bypass};
  return user;
}

TProxyChoice KeyChoice(const std::string& proxyKey, const TUserProxy& user) {
  if (proxyKey.empty()) return user.fixed;
  if (proxyKey == "DIRECT") return {WINHTTP_ACCESS_TYPE_NO_PROXY, {}, {}};
  return {WINHTTP_ACCESS_TYPE_NAMED_PROXY, ProxyHostAndPort(proxyKey), {}};
}

TProxyChoice FixedChoice(const std::string& proxyKey) {
  return KeyChoice(proxyKey, proxyKey.empty() ? ReadUserProxy() : TUserProxy{});
}

std::optional<TProxyChoice> ScriptChoice(HINTERNET resolver, const std::wstring& script,
                                         const std::string& url) {
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
  options.lpszAutoConfigUrl = script.c_str();
  WINHTTP_PROXY_INFO info{};
  const std::wstring wideUrl = Utf8ToUtf16(url);
  if (!WinHttpGetProxyForUrl(resolver, wideUrl.c_str(), &options, &info)) return std::nullopt;
  TProxyChoice choice;
  choice.proxy = Take(info.lpszProxy);
  choice.bypass = Take(info.lpszProxyBypass);
  choice.access =
      choice.proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  return choice;
}

}  // namespace win32
