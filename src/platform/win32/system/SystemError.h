#pragma once
// Win32 failures as exceptions that say what failed and the system's own reason.
#include <windows.h>

#include <stdexcept>
#include <string>

// The system's text for `code` (FormatMessageW, in UTF-8, without the line break; a text of
// our own for a common WinHTTP or certificate error the system has none for), followed by the
// number, an HRESULT in hex: "Access is denied. (5)", "... (0x800B0109)".
std::string SystemErrorText(DWORD code);

// `value` as eight hex digits, "0x800B0109", as HRESULTs and flag words are written.
std::string HexCode(DWORD value);

// "WHAT: REASON (CODE)", or "REASON (CODE)" without a what; `code` is kept for callers that
// act on it.
class TWin32Error : public std::runtime_error {
 public:
  TWin32Error(const std::string& what, DWORD code);
  DWORD Code() const { return code_; }

 private:
  DWORD code_;
};

// Throws TWin32Error for `what` with GetLastError(), read first so nothing can change it.
[[noreturn]] void ThrowLastError(const std::string& what);
