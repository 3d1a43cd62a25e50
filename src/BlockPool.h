#pragma once
// Memory blocks that outlive their users, so that many files in a row do not each pay for
// fresh memory (an allocation and its page faults). Safe to use from any thread.
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

class TBlockPool {
 public:
  // `capacity`: what a new block reserves; `kept`: how many given-back blocks are held.
  TBlockPool(std::size_t capacity, std::size_t kept) : capacity_(capacity), kept_(kept) {}

  // An empty block with at least the pool's capacity reserved.
  std::vector<char> Take() {
    const std::lock_guard lock(mutex_);
    if (free_.empty()) {
      std::vector<char> block;
      block.reserve(capacity_);
      return block;
    }
    std::vector<char> block = std::move(free_.back());
    free_.pop_back();
    return block;
  }
  void Give(std::vector<char>&& block) {
    block.clear();
    const std::lock_guard lock(mutex_);
    if (block.capacity() >= capacity_ && free_.size() < kept_) free_.push_back(std::move(block));
  }

 private:
  const std::size_t capacity_;
  const std::size_t kept_;
  std::mutex mutex_;
  std::vector<std::vector<char>> free_;
};
