/*
 * Closes an algorithm provider or destroys a hash when its owner goes out of scope; a null handle
 * is left alone. The provider's owner stays where it was made, while a hash can be moved, even
 * into an owner that already holds one. A raw handle from Get is good only as long as its owner
 * keeps it.
 */
#pragma once
// Owners of the two CNG handle kinds the hashes use: an algorithm provider and a hash.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <utility>

namespace win32 {

class TAlgorithmHandle {
 public:
  explicit TAlgorithmHandle(BCRYPT_ALG_HANDLE handle) : handle_(handle) {}
  ~TAlgorithmHandle() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  TAlgorithmHandle(const TAlgorithmHandle&) = delete;
  TAlgorithmHandle& operator=(const TAlgorithmHandle&) = delete;

  BCRYPT_ALG_HANDLE Get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_;
};

class THashHandle {
 public:
  THashHandle() = default;
  explicit THashHandle(BCRYPT_HASH_HANDLE handle) : handle_(handle) {}
  ~THashHandle() { Destroy(); }
  THashHandle(THashHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  THashHandle& operator=(THashHandle&& other) noexcept {
    // Without this check a self-move would destroy the hash it is meant to keep.
    if (this != &other) {
      Destroy();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  THashHandle(const THashHandle&) = delete;
  THashHandle& operator=(const THashHandle&) = delete;

  BCRYPT_HASH_HANDLE Get() const { return handle_; }

 private:
  void Destroy() {
    // The member is null before the call, so a later Destroy, from the destructor or an
    // assignment, finds nothing to do.
    if (handle_) BCryptDestroyHash(std::exchange(handle_, nullptr));
  }
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace win32
