#pragma once
// A file name in UTF-8, as every name in the program is, for the standard streams: on Windows a
// narrow name would be read in the ANSI code page, and Chinese names would not open.
#include <filesystem>
#include <string>

// On Windows a path near MAX_PATH or longer opens only in the extended form ("\\?\C:\..."),
// which is taken as it is: so such a path is made whole first, "/", "." and ".." read as Win32
// reads them.
inline std::filesystem::path Utf8Path(const std::string& name) {
  std::filesystem::path path(std::u8string(name.begin(), name.end()));
#ifdef _WIN32
  constexpr std::size_t kLongPath = 260 - 12;  // MAX_PATH less room for an 8.3 name
  const std::wstring& given = path.native();
  if (given.size() < kLongPath || given.starts_with(L"\\\\?\\") || given.starts_with(L"\\\\.\\"))
    return path;
  std::error_code error;
  std::filesystem::path whole = std::filesystem::absolute(path, error);
  if (error) return path;
  whole.make_preferred();
  const std::wstring& full = whole.native();
  if (full.starts_with(L"\\\\")) return std::filesystem::path(L"\\\\?\\UNC\\" + full.substr(2));
  return std::filesystem::path(L"\\\\?\\" + full);
#else
  return path;
#endif
}
