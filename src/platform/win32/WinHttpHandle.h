/*
 * Keeps one WinHTTP handle and closes it on destruction, on Close or when another is moved in.
 * Moving empties the source, so one owner at a time is responsible for the handle. An owner may be
 * empty, as after a failed open, and tests false then.
 */
#pragma once
// Owns a WinHTTP handle (session, connection or request), closed once.
#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <utility>

namespace win32 {

class TWinHttpHandle {
 public:
  TWinHttpHandle() = default;
  explicit TWinHttpHandle(HINTERNET handle) : handle_(handle) {}
  ~TWinHttpHandle() { Close(); }
  TWinHttpHandle(TWinHttpHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  TWinHttpHandle& operator=(TWinHttpHandle&& other) noexcept {
    // A self-move would otherwise close the handle and leave the owner empty.
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  TWinHttpHandle(const TWinHttpHandle&) = delete;
  TWinHttpHandle& operator=(const TWinHttpHandle&) = delete;

  HINTERNET Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Close() {
    // The member is cleared before the close, so calling Close again, or destroying the owner
    // afterwards, does nothing.
    if (handle_) WinHttpCloseHandle(std::exchange(handle_, nullptr));
  }

 private:
  HINTERNET handle_ = nullptr;
};

}  // namespace win32
