// Lenient conversion for what the window shows.
#include "ui/win32/ShownText.h"

#include <windows.h>

std::wstring ShownText(std::string_view utf8) {
  // MultiByteToWideChar rejects a length of zero, so empty text returns early.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // With an explicit size, the count includes no terminating null.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
  return text;
}
