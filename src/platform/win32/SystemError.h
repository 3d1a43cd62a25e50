#pragma once
// Win32 failures as exceptions that say what failed and the system's own reason.
#include <windows.h>

#include <stdexcept>
#include <string>

// The system's text for `code` (FormatMessageW, in UTF-8, without the line break), followed
// by the number: "Access is denied. (5)".
std::string SystemErrorText(DWORD code);

// "WHAT: REASON (CODE)"; `code` is kept for callers that act on it.
class TWin32Error : public std::runtime_error {
 public:
  TWin32Error(const std::string& what, DWORD code);
  DWORD Code() const { return code_; }

 private:
  DWORD code_;
};

// Throws TWin32Error for `what` with GetLastError(), read first so nothing can change it.
[[noreturn]] void ThrowLastError(const std::string& what);
