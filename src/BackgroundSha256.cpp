#include "BackgroundSha256.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "BlockPool.h"

namespace {

// Blocks outlive the hasher that filled them: a release of many files would otherwise pay for
// fresh memory with every file. 8: the most one hasher has in flight, and a spare.
class TPool {
 public:
  std::vector<char> Take() { return pool_.Take(); }
  void Give(std::vector<char>&& block) {
    block.clear();
    pool_.Give(std::move(block));
  }

 private:
  TBlockPool<std::vector<char>> pool_{[] {
                                        std::vector<char> block;
                                        block.reserve(std::size_t{1} << 20);
                                        return block;
                                      },
                                      8};
};

TPool& Pool() {
  static TPool pool;
  return pool;
}

// Hashes `data` in pieces, asking for each next piece to be fetched into the cache while the
// current one is hashed. The blocks were filled on another processor and come from memory:
// hashed straight, SHA-256 ran at 1.2 GB/s here, against 1.45 GB/s with the fetch ahead and
// 1.7 GB/s from the cache.
void HashAhead(TSha256& hash, const char* data, std::size_t size) {
  constexpr std::size_t kPiece = 64 * 1024;
  constexpr std::size_t kCacheLine = 64;
  for (std::size_t at = 0; at < size; at += kPiece) {
    const std::size_t piece = std::min(kPiece, size - at);
    const std::size_t next = std::min(kPiece, size - at - piece);
    for (std::size_t line = 0; line < next; line += kCacheLine)
      __builtin_prefetch(data + at + piece + line);
    hash.Update(data + at, piece);
  }
}

}  // namespace

TBackgroundSha256::~TBackgroundSha256() {
  Stop();
  for (TBlock& block : queued_) Pool().Give(std::move(block));
  if (filling_.capacity() > 0) Pool().Give(std::move(filling_));
}

void TBackgroundSha256::Update(const char* data, std::size_t size) {
  // The first block's worth is hashed at once: most files of a release are small, and for
  // them a copy and a thread would cost more than the hashing.
  if (!worker_.joinable() && filling_.empty() && inline_ + size <= kBlockSize) {
    hash_.Update(data, size);
    inline_ += size;
    return;
  }
  while (size > 0) {
    if (filling_.capacity() < kBlockSize) filling_ = Pool().Take();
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
  filling_ = TBlock();
  changed_.notify_all();
}

bool TBackgroundSha256::Full(const std::function<void()>& wake) {
  const std::lock_guard lock(mutex_);
  if (queued_.size() < kQueued) return false;
  wake_ = wake;
  return true;
}

bool TBackgroundSha256::NextBlock(TBlock& block) {
  if (block.capacity() > 0) Pool().Give(std::move(block));
  block = TBlock();
  std::function<void()> wake;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queued_.empty() || ended_; });
    if (queued_.empty()) return false;
    block = std::move(queued_.front());
    queued_.pop_front();
    changed_.notify_all();
    wake = std::exchange(wake_, nullptr);
  }
  if (wake) wake();
  return true;
}

void TBackgroundSha256::Work() {
  ::pthread_setname_np(::pthread_self(), "updater-sha256");  // to be told apart in top, perf
  TBlock block;
  try {
    while (NextBlock(block)) HashAhead(hash_, block.data(), block.size());
  } catch (...) {
    const std::lock_guard lock(mutex_);
    error_ = std::current_exception();
    for (TBlock& queued : queued_) Pool().Give(std::move(queued));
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

void TBackgroundSha256::Drain() {
  Stop();  // the worker hashes what is queued, then ends
  if (error_) std::rethrow_exception(error_);
  hash_.Update(filling_.data(), filling_.size());
  filling_.clear();
}

std::string TBackgroundSha256::SavedState() {
  Drain();
  return hash_.SavedState();
}

TSha256Digest TBackgroundSha256::Final() {
  Drain();
  return hash_.Final();
}
