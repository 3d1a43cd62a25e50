#pragma once
// A body that must be exactly the file an update list describes: it passes the bytes on to the
// real stream, hashes them on the way, and stops a body that runs past the promised size.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Stream.h"
#include "trust/BackgroundSha256.h"
#include "trust/FileCheck.h"

// Thrown by Write once the body is longer than promised; ends the transfer.
class EBodyTooLong : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TBoundStream : public TStream {
 public:
  // Throws std::invalid_argument for a negative size, which no body can have.
  TBoundStream(TStream& inner, const TFileCheck& expected);
  TBoundStream(const TBoundStream&) = delete;
  TBoundStream& operator=(const TBoundStream&) = delete;

  // Passes on at most size + 1 bytes in all, so that an overlong body is both stopped and seen
  // to be too long; the write that reaches that byte throws EBodyTooLong.
  void Write(const char* data, std::size_t size) override;
  bool Busy(const std::function<void()>& wake) override {
    return inner_.Busy(wake) || hash_.Full(wake);
  }
  // Where to hand the bytes the inner stream already held from an earlier run, before the
  // first Write: they are counted and hashed as part of the body, and not passed on.
  TStream& Earlier() { return earlier_; }
  // Takes the earlier bytes as hashed already: `state` is what SavedState gave after them.
  // False, with nothing changed, unless it is a state after exactly `count` bytes and no byte
  // has been taken yet.
  bool ContinueFrom(std::string_view state, std::uint64_t count);
  // Where the hashing of the body so far stands, for ContinueFrom in a later run. Call once
  // the transfer is over and the inner stream has written out what it holds, instead of
  // Matches. Throws std::runtime_error when bytes it holds never reached the hashing.
  std::string SavedState();
  // Bytes of the body so far, earlier ones included.
  std::uint64_t Count() const { return count_; }
  // True when the body had exactly the promised size and SHA-256. Ends the hashing: call it
  // once the transfer is over and the inner stream has written out what it holds (bytes it
  // still holds make it false).
  bool Matches();

 private:
  std::uint64_t Limit() const { return static_cast<std::uint64_t>(expected_.size) + 1; }

  class TEarlier : public TStream {
   public:
    explicit TEarlier(TBoundStream& owner) : owner_(owner) {}
    void Write(const char* data, std::size_t size) override { owner_.Take(data, size, false); }

   private:
    TBoundStream& owner_;
  };
  // Counts and hashes up to the limit, passing on when asked; throws past the limit.
  void Take(const char* data, std::size_t size, bool passOn);
  // Hashes a block of the bytes passed on, as the inner stream hands it over.
  void TakeShared(TSharedBlock block, int64_t first);

  TStream& inner_;
  TFileCheck expected_;
  TEarlier earlier_{*this};
  TBackgroundSha256 hash_;   // hashing beside the receiving thread keeps large bodies fast
  std::uint64_t count_ = 0;  // unsigned: it may reach the int64 maximum + 1
  // The inner stream hands its blocks to the hashing, which then reads the bytes there rather
  // than copying them; `passedFrom_` is the body's count at the first byte passed on.
  bool shared_ = false;
  std::optional<std::uint64_t> passedFrom_;
  std::shared_ptr<TBoundStream*> alive_ = std::make_shared<TBoundStream*>(this);
  std::optional<TSha256Digest> digest_;
};
