#include "platform/posix/DirectWriter.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/BlockPool.h"
#include "platform/posix/FileError.h"

namespace {

// Blocks waiting beyond the one being written: enough to ride out a slow write, few enough
// that memory stays small.
constexpr std::size_t kQueued = 2;

// 2 MiB alignment covers every logical block size O_DIRECT may ask.
TAlignedBlock NewBlock() {
  return TAlignedBlock{AllocateLargePages(TDirectWriter::kBlock)};
}

// One filling, the queued ones and one being written, for the file whose download ends and
// the next one; the hash worker reads the same blocks.
TBlockPool<TAlignedBlock>& Pool() {
  static TBlockPool<TAlignedBlock> pool(&NewBlock, 2 * (kQueued + 2));
  return pool;
}

}  // namespace

std::unique_ptr<TDirectWriter> TDirectWriter::Open(int fd, const std::string& path) {
  // Reopened through /proc: the same file whatever its name now holds, and a description of
  // its own, so O_DIRECT does not reach the owner's writes of unaligned pieces.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int directFd = ::open(self.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
  if (directFd < 0) return nullptr;
  return std::unique_ptr<TDirectWriter>(new TDirectWriter(fd, directFd, path));
}

TDirectWriter::TDirectWriter(int fd, int directFd, std::string path)
    : fd_(fd), directFd_(directFd), path_(std::move(path)) {
  worker_ = std::thread(&TDirectWriter::Work, this);
}

TDirectWriter::~TDirectWriter() {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  worker_.join();
  ::close(directFd_);
}

TAlignedBlock TDirectWriter::Take() {
  return Pool().Take();
}

void TDirectWriter::Give(TAlignedBlock&& block) {
  if (!block.data) return;
  block.size = 0;
  Pool().Give(std::move(block));
}

TSharedBlock TDirectWriter::Share(TAlignedBlock&& block) {
  return TSharedBlock(new TAlignedBlock(std::move(block)), [](TAlignedBlock* shared) {
    Give(std::move(*shared));
    delete shared;
  });
}

void TDirectWriter::RethrowLocked() const {
  if (!error_.empty()) throw EFileError(error_);
}

bool TDirectWriter::Full(const std::function<void()>& wake) {
  const std::lock_guard lock(mutex_);
  if (queued_.size() < kQueued) return false;
  wake_ = wake;
  return true;
}

void TDirectWriter::Queue(TSharedBlock block, int64_t at) {
  std::unique_lock lock(mutex_);
  RethrowLocked();
  // Callers that may not wait ask Full first; this wait is for the others.
  changed_.wait(lock, [this] { return queued_.size() < kQueued; });
  queued_.push_back(Queued{std::move(block), at});
  changed_.notify_all();
}

void TDirectWriter::Finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_.empty() && !writing_; });
  RethrowLocked();
}

void TDirectWriter::Work() {
  ::pthread_setname_np(::pthread_self(), "updater-writer");  // to be told apart in top, perf
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queued_.empty() || ended_; });
    if (queued_.empty()) return;
    Queued next = std::move(queued_.front());
    queued_.pop_front();
    writing_ = true;
    changed_.notify_all();
    const std::function<void()> wake = std::exchange(wake_, nullptr);
    const bool failed = !error_.empty();
    lock.unlock();
    if (wake) wake();
    std::string error;
    if (!failed) {  // after a failure the file's end is unknown: nothing more is written
      try {
        WriteBlock(next);
      } catch (const EFileError& e) {
        error = e.what();
      }
    }
    next.block.reset();  // back to the pool, unless the hash worker still reads it
    lock.lock();
    if (!error.empty()) error_ = error;
    writing_ = false;
    changed_.notify_all();
  }
}

void TDirectWriter::WriteBlock(const Queued& queued) {
  const char* data = queued.block->data.get();
  const std::size_t size = queued.block->size;
  if (!buffered_) {
    const int err = WriteAllAt(directFd_, data, size, queued.at);
    if (err == 0) return;
    // A file system may take O_DIRECT at open and refuse it at write: write as the owner does.
    if (err != EINVAL) throw EFileError("cannot write", path_, err);
    buffered_ = true;
  }
  const int err = WriteAllAt(fd_, data, size, queued.at);
  if (err != 0) throw EFileError("cannot write", path_, err);
}
