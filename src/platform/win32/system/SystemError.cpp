// System error texts through FormatMessageW.
#include "platform/win32/system/SystemError.h"

#include <cstdio>
#include <string_view>

#include "platform/win32/system/ErrorTexts.h"

namespace {

// No flags: the system's own text is always whole UTF-16, and this must not throw.
std::string NarrowSystemText(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

// WinHTTP's errors (12001 to 12192) have their texts in winhttp.dll, not in the system's table.
HMODULE MessageSource(DWORD code) {
  return code >= 12000 && code < 12200 ? GetModuleHandleW(L"winhttp.dll") : nullptr;
}

// An HRESULT (a certificate check's, say) is read in hex, as its documentation writes it; a
// Win32 error code in decimal.
std::string CodeText(DWORD code) {
  return (code & 0x80000000u) == 0 ? std::to_string(code) : HexCode(code);
}

}  // namespace

std::string HexCode(DWORD value) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(value));
  return hex;
}

std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const HMODULE source = MessageSource(code);
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                         (source ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM),
                     source, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.remove_suffix(1);
  std::string reason = NarrowSystemText(text);
  if (buffer) LocalFree(buffer);
  if (reason.empty()) reason = KnownErrorText(code) ? KnownErrorText(code) : "system error";
  return reason + " (" + CodeText(code) + ")";
}

TWin32Error::TWin32Error(const std::string& what, DWORD code)
    : std::runtime_error((what.empty() ? "" : what + ": ") + SystemErrorText(code)), code_(code) {}

void ThrowLastError(const std::string& what) {
  const DWORD code = GetLastError();
  throw TWin32Error(what, code);
}
