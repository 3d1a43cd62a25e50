// URL splitting through WinHttpCrackUrl.
#include "platform/win32/http/WinHttpUrl.h"

#include <winhttp.h>

#include "core/UrlParts.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"

namespace win32 {

namespace {

std::optional<TCredentials> Credentials(const std::string& url) {
  const std::optional<TUserInfo> info = UserInfo(url);
  if (!info) return std::nullopt;
  return TCredentials{Utf8ToUtf16(info->user), Utf8ToUtf16(info->password)};
}

}  // namespace

TWinHttpUrl SplitUrl(const std::string& url) {
  // A fragment names a place in the document for its reader; it is no part of the request.
  const std::string sent = WithoutFragment(url);
  const std::wstring wide = Utf8ToUtf16(sent);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts))
    ThrowLastError("not a URL");
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    throw TWin32Error("only http and https are served", ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  TWinHttpUrl split;
  split.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  split.port = parts.nPort;
  split.pathAndQuery.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  split.pathAndQuery.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (split.pathAndQuery.empty() || split.pathAndQuery[0] != L'/')
    split.pathAndQuery.insert(0, L"/");
  split.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  split.credentials = Credentials(sent);
  return split;
}

std::optional<TCredentials> ProxyCredentials(const std::string& proxy) {
  return Credentials(proxy);
}

}  // namespace win32
