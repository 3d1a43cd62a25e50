#pragma once
// Owns a HANDLE from CreateFileW, closed once; INVALID_HANDLE_VALUE means none.
#include <windows.h>

#include <utility>

class TFileHandle {
 public:
  TFileHandle() = default;
  explicit TFileHandle(HANDLE handle) : handle_(handle) {}
  ~TFileHandle() { Close(); }
  TFileHandle(TFileHandle&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  TFileHandle& operator=(TFileHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != kNone; }
  // Gives the handle up, to be closed by the caller, who wants to see the close fail.
  HANDLE Release() { return std::exchange(handle_, kNone); }
  void Close() {
    if (handle_ != kNone) CloseHandle(std::exchange(handle_, kNone));
  }

 private:
  static inline const HANDLE kNone = INVALID_HANDLE_VALUE;
  HANDLE handle_ = kNone;
};
