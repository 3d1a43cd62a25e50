#pragma once
// Paths back to the UTF-8 text every name of the tool is: on Windows the narrow form of a path
// is in the ANSI code page, which holds no Chinese name on most systems.
#include <filesystem>
#include <string>

inline std::string Utf8String(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
