#pragma once
// A URL split for WinHttpConnect and WinHttpOpenRequest; only http and https are served.
#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <string>

namespace win32 {

struct TWinHttpUrl {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring pathAndQuery;  // "/" at least
  bool secure = false;
};

// Throws TWin32Error naming the URL when it cannot be split or is not http or https.
TWinHttpUrl SplitUrl(const std::string& url);

}  // namespace win32
