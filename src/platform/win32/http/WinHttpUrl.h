#pragma once
// A URL split for WinHttpConnect and WinHttpOpenRequest; only http and https are served.
#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <optional>
#include <string>

namespace win32 {

// A user name and password for basic authentication, as WinHttpSetCredentials takes them.
struct TCredentials {
  std::wstring user;
  std::wstring password;
};

struct TWinHttpUrl {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring pathAndQuery;  // "/" at least; never a fragment
  bool secure = false;
  std::optional<TCredentials> credentials;  // the "user:password@" of the URL, decoded
};

// Throws TWin32Error when the URL cannot be split or is not http or https; the caller names
// the URL.
TWinHttpUrl SplitUrl(const std::string& url);

// The credentials in a proxy's address ("http://user:password@host:port"), decoded.
std::optional<TCredentials> ProxyCredentials(const std::string& proxy);

}  // namespace win32
