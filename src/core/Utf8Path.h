#pragma once
// A file name in UTF-8, as every name in the program is, for the standard streams: on Windows a
// narrow name would be read in the ANSI code page, and Chinese names would not open.
#include <filesystem>
#include <string>

inline std::filesystem::path Utf8Path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}
