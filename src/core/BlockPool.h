#pragma once
// Memory blocks that outlive their users, so that many files in a row do not each pay for
// fresh memory (an allocation and its page faults). Safe to use from any thread.
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

template <class Block>
class TBlockPool {
 public:
  // `make`: a new block when none is kept; `kept`: how many given-back blocks are held.
  TBlockPool(std::function<Block()> make, std::size_t kept) : make_(std::move(make)), kept_(kept) {}

  Block Take() {
    {
      const std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        Block block = std::move(free_.back());
        free_.pop_back();
        return block;
      }
    }
    return make_();
  }
  // Keeps a block that Take gave, emptied by the caller, unless enough are kept already.
  void Give(Block&& block) {
    const std::lock_guard lock(mutex_);
    if (free_.size() < kept_) free_.push_back(std::move(block));
  }

 private:
  const std::function<Block()> make_;
  const std::size_t kept_;
  std::mutex mutex_;
  std::vector<Block> free_;
};
