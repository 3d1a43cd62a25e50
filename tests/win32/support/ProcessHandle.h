/*
 * Wraps a HANDLE in a move-only owner: a move empties its source, so one object at a time is
 * responsible for closing.
 */
#pragma once
// Owns a process or thread HANDLE, closed once; null means none.
#include <windows.h>

#include <utility>

namespace win32_test {

class TProcessHandle {
 public:
  TProcessHandle() = default;
  explicit TProcessHandle(HANDLE handle) : handle_(handle) {}
  ~TProcessHandle() {
    if (handle_) CloseHandle(handle_);
  }
  TProcessHandle(TProcessHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  TProcessHandle& operator=(TProcessHandle&& other) noexcept {
    // Without this test a self-move would close the handle and then keep its dead value.
    if (this != &other) {
      if (handle_) CloseHandle(handle_);
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  TProcessHandle(const TProcessHandle&) = delete;
  TProcessHandle& operator=(const TProcessHandle&) = delete;

  // Lends the handle; the caller must not close it or use it after the owner is gone.
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace win32_test
