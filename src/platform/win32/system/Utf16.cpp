// Text conversions through MultiByteToWideChar and WideCharToMultiByte.
#include "platform/win32/system/Utf16.h"

#include <climits>

#include "platform/win32/system/SystemError.h"

namespace {

int CheckedLength(std::size_t size, const char* what) {
  if (size > static_cast<std::size_t>(INT_MAX))
    throw TWin32Error(std::string(what) + " of " + std::to_string(size) + " units",
                      ERROR_ARITHMETIC_OVERFLOW);
  return static_cast<int>(size);
}

std::string Describe(const char* what, std::size_t size, UINT codePage) {
  return std::string("cannot convert ") + what + " of " + std::to_string(size) +
         " bytes in code page " + std::to_string(codePage);
}

}  // namespace

std::wstring CodePageToUtf16(std::string_view bytes, UINT codePage) {
  if (bytes.empty()) return {};
  const int length = CheckedLength(bytes.size(), "text");
  const int size =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (size <= 0) ThrowLastError(Describe("text", bytes.size(), codePage));
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, out.data(), size) !=
      size)
    ThrowLastError(Describe("text", bytes.size(), codePage));
  return out;
}

std::wstring Utf8ToUtf16(std::string_view utf8) {
  return CodePageToUtf16(utf8, CP_UTF8);
}

std::string Utf16ToUtf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int length = CheckedLength(utf16.size(), "UTF-16 text");
  const std::string what =
      "cannot convert UTF-16 text of " + std::to_string(utf16.size()) + " units to UTF-8";
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, nullptr,
                                       0, nullptr, nullptr);
  if (size <= 0) ThrowLastError(what);
  std::string out(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, out.data(), size,
                          nullptr, nullptr) != size)
    ThrowLastError(what);
  return out;
}
