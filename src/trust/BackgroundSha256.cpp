#include "trust/BackgroundSha256.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "core/AlignedBlock.h"
#include "core/BlockPool.h"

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
// 1.7 GB/s from the cache. Stops early once `abandoned`: a 4 MiB block takes tens of ms on a
// processor without SHA instructions.
void HashAhead(TSha256& hash, const char* data, std::size_t size,
               const std::atomic<bool>& abandoned) {
  constexpr std::size_t kPiece = 64 * 1024;
  constexpr std::size_t kCacheLine = 64;
  for (std::size_t at = 0; at < size && !abandoned; at += kPiece) {
    const std::size_t piece = std::min(kPiece, size - at);
    const std::size_t next = std::min(kPiece, size - at - piece);
    for (std::size_t line = 0; line < next; line += kCacheLine)
      __builtin_prefetch(data + at + piece + line);
    hash.Update(data + at, piece);
  }
}

}  // namespace

const char* TBackgroundSha256::TPiece::Data() const {
  return shared ? shared->data.get() + from : copied.data();
}

std::size_t TBackgroundSha256::TPiece::Size() const {
  return shared ? shared->size - from : copied.size();
}

void TBackgroundSha256::Release(TPiece& piece) {
  if (piece.copied.capacity() > 0) Pool().Give(std::move(piece.copied));
  piece = TPiece();
}

TBackgroundSha256::~TBackgroundSha256() {
  if (!drained_) Abandon();
  Stop();
  for (TPiece& piece : queued_) Release(piece);
  if (filling_.capacity() > 0) Pool().Give(std::move(filling_));
}

void TBackgroundSha256::Update(const char* data, std::size_t size) {
  if (drained_) return;
  given_ += size;
  // The first block's worth is hashed at once: most files of a release are small, and for
  // them a copy and a thread would cost more than the hashing.
  if (HashesAtOnce(size)) {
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

void TBackgroundSha256::Share(TSharedBlock block, std::uint64_t at) {
  const std::uint64_t end = at + block->size;
  // After a gap (a block whose write failed) nothing more is hashed: Given() stays short.
  if (drained_ || at > given_ || end <= given_) return;
  if (!filling_.empty()) Hand();  // copied bytes that come before
  TPiece piece;
  piece.from = static_cast<std::size_t>(given_ - at);
  piece.shared = std::move(block);
  given_ = end;
  Push(std::move(piece));
}

void TBackgroundSha256::Hand() {
  TPiece piece;
  piece.copied = std::exchange(filling_, TBlock());
  Push(std::move(piece));
}

void TBackgroundSha256::Push(TPiece&& piece) {
  std::unique_lock lock(mutex_);
  if (error_) {  // Final reports it; the rest of the body is not worth hashing
    Release(piece);
    return;
  }
  if (!worker_.joinable()) worker_ = std::thread(&TBackgroundSha256::Work, this);
  // Callers that may not wait ask Full first; this wait is for the others.
  changed_.wait(lock, [this] { return queuedBytes_ < kQueuedBytes; });
  queuedBytes_ += piece.Size();
  queued_.push_back(std::move(piece));
  changed_.notify_all();
}

bool TBackgroundSha256::Full(const std::function<void()>& wake) {
  const std::lock_guard lock(mutex_);
  if (queuedBytes_ < kQueuedBytes) return false;
  wake_ = wake;
  return true;
}

bool TBackgroundSha256::NextPiece(TPiece& piece) {
  Release(piece);
  std::function<void()> wake;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queued_.empty() || ended_; });
    if (queued_.empty()) return false;
    piece = std::move(queued_.front());
    queued_.pop_front();
    queuedBytes_ -= piece.Size();
    changed_.notify_all();
    wake = std::exchange(wake_, nullptr);
  }
  if (wake) wake();
  return true;
}

void TBackgroundSha256::Work() {
  ::pthread_setname_np(::pthread_self(), "updater-sha256");  // to be told apart in top, perf
  TPiece piece;
  try {
    while (NextPiece(piece)) HashAhead(hash_, piece.Data(), piece.Size(), abandoned_);
  } catch (...) {
    const std::lock_guard lock(mutex_);
    error_ = std::current_exception();
    for (TPiece& queued : queued_) Release(queued);
    queued_.clear();  // nobody waits on a worker that has stopped
    queuedBytes_ = 0;
    ended_ = true;
    changed_.notify_all();
  }
  Release(piece);
}

void TBackgroundSha256::Stop() {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

void TBackgroundSha256::Abandon() {
  abandoned_ = true;
  {
    const std::lock_guard lock(mutex_);
    for (TPiece& queued : queued_) Release(queued);
    queued_.clear();
    queuedBytes_ = 0;
    ended_ = true;
    changed_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

void TBackgroundSha256::Drain() {
  Stop();  // the worker hashes what is queued, then ends
  drained_ = true;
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
