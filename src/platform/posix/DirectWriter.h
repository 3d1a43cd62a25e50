#pragma once
// Writes the large aligned blocks of one file on a thread of its own and past the page cache
// (O_DIRECT): the window's thread then neither copies them into the cache nor waits for the
// disk, and the file's final flush finds almost nothing left to write.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/Stream.h"
#include "platform/posix/Memory.h"

class TDirectWriter {
 public:
  // Blocks this large, at offsets that are multiples of it, are what it writes.
  static constexpr std::size_t kBlock = std::size_t{4} << 20;

  // A writer for the file open as `fd` (which it does not own), or nullptr when the file
  // cannot be written past the page cache (the file system refuses O_DIRECT, no /proc).
  static std::unique_ptr<TDirectWriter> Open(int fd, const std::string& path);
  // Writes what is still queued, then ends the thread; errors are left to the caller's
  // final checks of the file.
  ~TDirectWriter();
  TDirectWriter(const TDirectWriter&) = delete;
  TDirectWriter& operator=(const TDirectWriter&) = delete;

  // An empty block of kBlock bytes, from a pool shared by all files.
  static TAlignedBlock Take();
  static void Give(TAlignedBlock&& block);
  // `block` as a shared one, which goes back to the pool once its last holder lets go.
  static TSharedBlock Share(TAlignedBlock&& block);

  // True when the queue is full: a caller that may not wait pauses, and `wake` runs (on the
  // writer's thread) once there is room again.
  bool Full(const std::function<void()>& wake);
  // Queues a full `block` for offset `at` (a multiple of kBlock); waits while the queue is
  // full. Throws EFileError with what an earlier block met.
  void Queue(TSharedBlock block, int64_t at);
  // Waits until every queued block is written. Throws EFileError with what a block met.
  void Finish();

 private:
  struct Queued {
    TSharedBlock block;
    int64_t at;
  };
  TDirectWriter(int fd, int directFd, std::string path);
  void Work();
  void WriteBlock(const Queued& queued);
  void RethrowLocked() const;

  const int fd_;        // the file as its owner writes it, for a block O_DIRECT refuses
  const int directFd_;  // the same file, opened again with O_DIRECT
  const std::string path_;
  bool buffered_ = false;  // the worker's alone: O_DIRECT was refused mid-way
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Queued> queued_;
  bool writing_ = false;
  std::function<void()> wake_;  // set by Full, run once a block leaves the queue
  bool ended_ = false;
  std::string error_;  // what a block met; nothing after it is written
  std::thread worker_;
};
