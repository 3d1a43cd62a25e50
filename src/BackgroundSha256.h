#pragma once
// SHA-256 of a long body computed beside the thread that receives it: the receiving thread
// only copies each block into a queue, so hashing costs it almost nothing.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sha256.h"

class TBackgroundSha256 {
 public:
  TBackgroundSha256() = default;
  ~TBackgroundSha256();
  TBackgroundSha256(const TBackgroundSha256&) = delete;
  TBackgroundSha256& operator=(const TBackgroundSha256&) = delete;

  // Goes on from a hashing saved earlier; before the first Update.
  void Continue(TSha256&& from) { hash_ = std::move(from); }
  void Update(const char* data, std::size_t size);
  // True when the worker's queue is full, so that the next Update may wait for it; `wake`
  // then runs (on the worker's thread) once a block has left the queue.
  bool Full(const std::function<void()>& wake);
  // Where the hashing of everything given stands (TSha256::SavedState); waits for the worker.
  // Call once, after the last Update; Final may still follow. Rethrows what the worker met.
  std::string SavedState();
  // The digest of everything given; waits for the worker. Call once, after the last Update.
  // Rethrows what the worker met.
  TSha256Digest Final();

 private:
  using TBlock = std::vector<char>;
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  // Blocks queued at most: bounds memory, the receiver waits when the worker falls behind.
  static constexpr std::size_t kQueued = 4;

  void Hand();
  void Work();
  bool NextBlock(TBlock& block);
  void Stop();
  // Stops the worker and hashes what is left here.
  void Drain();

  TSha256 hash_;  // the worker's alone while it runs
  TBlock filling_;
  std::size_t inline_ = 0;  // bytes hashed at once, before any block
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TBlock> queued_;
  bool ended_ = false;
  std::exception_ptr error_;
  std::function<void()> wake_;  // set by Full, run once a block leaves the queue
  std::thread worker_;
};
