#pragma once
// Owns memory that a Win32 call allocated with LocalAlloc (security descriptors, messages).
#include <windows.h>

#include <utility>

class TLocalMemory {
 public:
  TLocalMemory() = default;
  explicit TLocalMemory(void* memory) : memory_(memory) {}
  ~TLocalMemory() {
    if (memory_) LocalFree(memory_);
  }
  TLocalMemory(TLocalMemory&& other) noexcept : memory_(std::exchange(other.memory_, nullptr)) {}
  TLocalMemory& operator=(TLocalMemory&&) = delete;
  TLocalMemory(const TLocalMemory&) = delete;
  TLocalMemory& operator=(const TLocalMemory&) = delete;

  void* Get() const { return memory_; }

 private:
  void* memory_ = nullptr;
};
