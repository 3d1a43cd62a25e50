/*
 * Flushes file data with fdatasync on one background thread, started by the first offer. Offer
 * passes a duplicate descriptor through pending_ under mutex_, and the thread closes it after the
 * flush.
 */
#include "platform/BackgroundFlush.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class TFlusher {
 public:
  ~TFlusher() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    if (pending_ >= 0) ::close(pending_);
  }

  void Offer(int fd) {
    const std::lock_guard lock(mutex_);
    // busy_ stays set until the flush ends, so offers made meanwhile are dropped, not queued.
    if (busy_ || stopping_) return;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    pending_ = copy;
    busy_ = true;
    if (!thread_.joinable()) thread_ = std::thread(&TFlusher::Run, this);
    changed_.notify_all();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_ >= 0 || stopping_; });
      // Testing pending_ rather than stopping_ means a descriptor handed over just before shutdown
      // is still flushed.
      if (pending_ < 0) return;
      const int fd = pending_;
      pending_ = -1;
      lock.unlock();
      ::fdatasync(fd);
      ::close(fd);
      lock.lock();
      busy_ = false;
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int pending_ = -1;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

TFlusher& Flusher() {
  static TFlusher flusher;
  return flusher;
}

}  // namespace

void OfferBackgroundFlush(int fd) {
  Flusher().Offer(fd);
}
