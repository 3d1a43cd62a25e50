#include "BackgroundSha256.h"

#include <algorithm>

TBackgroundSha256::~TBackgroundSha256() {
  Stop();
}

void TBackgroundSha256::Update(const char* data, std::size_t size) {
  while (size > 0) {
    if (filling_.capacity() < kBlockSize) filling_.reserve(kBlockSize);
    const std::size_t taken = std::min(size, kBlockSize - filling_.size());
    filling_.insert(filling_.end(), data, data + taken);
    data += taken;
    size -= taken;
    if (filling_.size() == kBlockSize) Hand();
  }
}

void TBackgroundSha256::Hand() {
  std::unique_lock lock(mutex_);
  if (error_) {  // Final reports it; the rest of the body is not worth hashing
    filling_.clear();
    return;
  }
  if (!worker_.joinable()) worker_ = std::thread(&TBackgroundSha256::Work, this);
  changed_.wait(lock, [this] { return queued_.size() < kQueued; });
  queued_.push_back(std::move(filling_));
  filling_.clear();
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  }
  changed_.notify_all();
}

bool TBackgroundSha256::NextBlock(TBlock& block) {
  std::unique_lock lock(mutex_);
  if (block.capacity() > 0) {
    block.clear();
    spare_.push_back(std::move(block));
  }
  changed_.wait(lock, [this] { return !queued_.empty() || ended_; });
  if (queued_.empty()) return false;
  block = std::move(queued_.front());
  queued_.pop_front();
  changed_.notify_all();
  return true;
}

void TBackgroundSha256::Work() {
  TBlock block;
  try {
    while (NextBlock(block)) hash_.Update(block.data(), block.size());
  } catch (...) {
    const std::lock_guard lock(mutex_);
    error_ = std::current_exception();
    queued_.clear();  // nobody waits on a worker that has stopped
    ended_ = true;
    changed_.notify_all();
  }
}

void TBackgroundSha256::Stop() {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

TSha256Digest TBackgroundSha256::Final() {
  Stop();  // the worker hashes what is queued, then ends
  if (error_) std::rethrow_exception(error_);
  hash_.Update(filling_.data(), filling_.size());
  filling_.clear();
  return hash_.Final();
}
