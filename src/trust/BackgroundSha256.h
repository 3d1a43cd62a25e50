#pragma once
// SHA-256 of a long body computed beside the thread that receives it: the receiving thread
// only queues each block (a copy, or a block the file stream shares), so hashing costs it
// almost nothing.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Stream.h"
#include "trust/Sha256.h"

class TBackgroundSha256 {
 public:
  TBackgroundSha256() = default;
  // Without Final or SavedState first, nobody will read the digest: the worker drops what is
  // still queued instead of hashing it, so a cancelled body is let go of at once.
  ~TBackgroundSha256();
  TBackgroundSha256(const TBackgroundSha256&) = delete;
  TBackgroundSha256& operator=(const TBackgroundSha256&) = delete;

  // Goes on from a hashing saved earlier, after `count` bytes; before the first Update.
  void Continue(TSha256&& from, std::uint64_t count) {
    hash_ = std::move(from);
    given_ = count;
  }
  void Update(const char* data, std::size_t size);
  // Takes the bytes of `block` as bytes `at` on of the body; those given already are skipped.
  // When bytes before `at` never came, it takes nothing more, and Given() stays short.
  void Share(TSharedBlock block, std::uint64_t at);
  // True while `size` bytes from `at` on would be hashed at once by Update: the first of a
  // body, when everything before them has been given.
  bool AtOnce(std::uint64_t at, std::size_t size) const {
    return at == given_ && HashesAtOnce(size);
  }
  // Bytes of the body given so far, through Update or Share.
  std::uint64_t Given() const { return given_; }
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
  // A copied block, or the bytes from `from` on of a shared one.
  struct TPiece {
    TBlock copied;
    TSharedBlock shared;
    std::size_t from = 0;
    const char* Data() const;
    std::size_t Size() const;
  };
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  // Bytes queued at most: bounds memory, the receiver waits when the worker falls behind.
  static constexpr std::size_t kQueuedBytes = std::size_t{8} << 20;

  // True while `size` more bytes fit the part of a body that is hashed at once.
  bool HashesAtOnce(std::size_t size) const {
    return !worker_.joinable() && filling_.empty() && inline_ + size <= kBlockSize;
  }
  void Hand();
  void Push(TPiece&& piece);
  void Work();
  bool NextPiece(TPiece& piece);
  static void Release(TPiece& piece);
  void Stop();
  // Stops the worker without hashing what is queued or the rest of its current piece.
  void Abandon();
  // Stops the worker and hashes what is left here.
  void Drain();

  TSha256 hash_;  // the worker's alone while it runs
  TBlock filling_;
  std::size_t inline_ = 0;  // bytes hashed at once, before any block
  std::uint64_t given_ = 0;
  bool drained_ = false;  // the hashing is over: later bytes are not taken
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TPiece> queued_;
  std::size_t queuedBytes_ = 0;
  bool ended_ = false;
  std::exception_ptr error_;
  std::function<void()> wake_;  // set by Full, run once a block leaves the queue
  // Set when nobody will read the digest: the worker stops at its next 64 KiB.
  std::atomic<bool> abandoned_{false};
  std::thread worker_;
};
