#include "platform/posix/BackgroundFlush.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace {

// Below the window's thread: on a busy machine the window's events come first.
constexpr int kBackgroundNice = 10;
// How much waited-for data may sit in the disk's cache before it is flushed: each flush costs
// the disk a pause, so not too often.
constexpr long long kDiskCacheFlushEvery = 16LL << 20;

// Waits for one file's data to reach the disk at a time, taking a file only when idle: waits
// never pile up, and while one runs the writer's new data keeps having its writeback started.
// Not fdatasync: its metadata step locks the file against the writer's next write, which
// stalled the window's thread for up to 0.3 s; the final flush does that step once.
class TSyncer {
 public:
  ~TSyncer() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    if (pending_ >= 0) ::close(pending_);
    if (anchor_ >= 0) ::close(anchor_);
  }

  // Waits for the bytes from `from` to `to`, unless busy; true when taken. Only the new
  // range: a wait over the whole file would walk all its pages again every time.
  bool Offer(int fd, long long from, long long to, bool complete) {
    const std::lock_guard lock(mutex_);
    if (busy_ || stopping_) return false;
    complete_ = complete;
    pending_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (pending_ < 0) return false;
    from_ = from;
    to_ = to;
    busy_ = true;
    if (!thread_.joinable()) thread_ = std::thread(&TSyncer::Run, this);
    changed_.notify_all();
    return true;
  }

 private:
  void Run() {
    ::pthread_setname_np(::pthread_self(), "updater-syncer");  // to be told apart in top, perf
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice);
    long long unflushed = 0;  // bytes waited for since the disk's cache was last flushed
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_ >= 0 || stopping_; });
      if (pending_ < 0) return;
      const int fd = std::exchange(pending_, -1);
      const long long from = from_, to = to_;
      const bool complete = complete_;
      lock.unlock();
      ::sync_file_range(
          fd, from, to - from,
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      ::close(fd);
      unflushed += to - from;
      // Only once the file is complete: while it grows, a flush slows the reads its block
      // allocation may need, and the writer waits on that allocation.
      if (complete && unflushed >= kDiskCacheFlushEvery) {
        FlushDiskCache();
        unflushed = 0;
      }
      lock.lock();
      busy_ = false;
    }
  }

  // The range is now in the disk's hands, but perhaps only in its volatile cache (a virtual
  // disk's is the host's page cache), which the final flush would then have to empty all at
  // once. An fsync of a file that nobody writes, on the same file system, empties it now:
  // with nothing of its own to write it only flushes the disk, and it locks nothing the
  // writer needs, as an fsync of the file being written would.
  void FlushDiskCache() {
    const std::lock_guard lock(anchorMutex_);
    if (anchor_ >= 0) ::fsync(anchor_);
  }

 public:
  void SetAnchor(const std::string& path) {
    // O_NONBLOCK: a FIFO at the name must not hold up the window's thread.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      fd = -1;
    }
    const std::lock_guard lock(anchorMutex_);
    if (anchor_ >= 0) ::close(anchor_);
    anchor_ = fd;
  }

 private:
  std::mutex anchorMutex_;
  int anchor_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  int pending_ = -1;
  long long from_ = 0, to_ = 0;
  bool complete_ = false;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

TSyncer& Syncer() {
  static TSyncer syncer;
  return syncer;
}

// Starts writeback of each new piece of the file being written, as soon as it is posted.
class TStarter {
 public:
  ~TStarter() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    if (next_.fd >= 0) ::close(next_.fd);
  }

  void Post(unsigned long long file, int fd, long long end, bool complete) {
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (file != postedFile_) {
      const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (copy < 0) return;
      if (next_.fd >= 0) ::close(next_.fd);  // never started: that file is done with
      next_.fd = copy;
      postedFile_ = file;
    }
    next_.end = end;
    next_.complete = complete;
    if (!thread_.joinable()) thread_ = std::thread(&TStarter::Run, this);
    changed_.notify_all();
  }

 private:
  struct TFile {
    int fd = -1;
    long long end = 0;
    bool complete = false;
  };

  void Run() {
    ::pthread_setname_np(::pthread_self(), "updater-wback");  // to be told apart in top, perf
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice);
    TFile current;
    long long started = 0;  // writeback has been started for the bytes before this
    long long waited = 0;   // and waited for, or being waited for, before this
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || next_.fd >= 0 || next_.end > started; });
      if (stopping_) break;
      if (next_.fd >= 0) {  // another file: the one before is left to the final flush
        if (current.fd >= 0) ::close(current.fd);
        current.fd = std::exchange(next_.fd, -1);
        started = waited = 0;
      }
      current.end = next_.end;
      current.complete = next_.complete;
      lock.unlock();
      ::sync_file_range(current.fd, started, current.end - started, SYNC_FILE_RANGE_WRITE);
      started = current.end;
      if (Syncer().Offer(current.fd, waited, started, current.complete)) waited = started;
      lock.lock();
    }
    if (current.fd >= 0) ::close(current.fd);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned long long postedFile_ = 0;  // the file posted last
  TFile next_;  // what the writer has posted, not yet taken: a new file when fd >= 0
  bool stopping_ = false;
  std::thread thread_;
};

TStarter& Starter() {
  Syncer();  // made first, so it outlives the starter's thread, which offers it files
  static TStarter starter;
  return starter;
}

}  // namespace

void SetBackgroundFlushAnchor(const std::string& path) {
  Syncer().SetAnchor(path);
}

void PostBackgroundFlush(unsigned long long file, int fd, long long end, bool complete) {
  Starter().Post(file, fd, end, complete);
}

unsigned long long NewBackgroundFlushFile() {
  static std::atomic<unsigned long long> last{0};
  return ++last;
}
