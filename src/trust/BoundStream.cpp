/*
 * Passes a body on to an inner stream while counting and hashing it, stops it at a limit, and
 * finally compares size and digest with the expected ones. Hashing is fed either with the written
 * bytes or with blocks the inner stream shares back, so Given() must have caught up with count_
 * before a digest or saved state is accepted.
 */
#include "trust/BoundStream.h"

#include <algorithm>
#include <string>

TBoundStream::TBoundStream(TStream& inner, const TFileCheck& expected)
    : inner_(inner), expected_(expected) {
  if (expected.size < 0) throw std::invalid_argument("negative file size in a file check");
  // The inner stream may outlive this one: its reader then finds nobody to hand blocks to.
  shared_ = inner_.ShareBlocks(
      [alive = std::weak_ptr<TBoundStream*>(alive_)](TSharedBlock block, int64_t first) {
        if (const auto self = alive.lock()) (*self)->TakeShared(std::move(block), first);
      });
}

void TBoundStream::TakeShared(TSharedBlock block, int64_t first) {
  // `first` counts from the first byte passed on, while the hashing wants a position in the whole
  // body: passing on from 1000, a block at 4096 belongs at 5096.
  hash_.Share(std::move(block), passedFrom_.value_or(count_) + static_cast<uint64_t>(first));
}

void TBoundStream::Write(const char* data, std::size_t size) {
  Take(data, size, true);
}

void TBoundStream::Take(const char* data, std::size_t size, bool passOn) {
  const std::uint64_t limit = Limit();
  const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - count_));
  if (taken > 0) {
    if (!passOn) {
      hash_.Update(data, taken);
    } else {
      // Set only once: later blocks must be placed from the same origin although count_ has grown.
      if (!passedFrom_) passedFrom_ = count_;
      // Shared bytes reach the hashing in the inner stream's blocks, but for a body's first
      // ones, which are hashed at once.
      if (!shared_ || hash_.AtOnce(count_, taken)) hash_.Update(data, taken);
      inner_.Write(data, taken);
    }
    count_ += taken;
  }
  if (count_ == limit)
    throw EBodyTooLong("body longer than the " + std::to_string(expected_.size) +
                       " bytes the update list gives");
}

bool TBoundStream::ContinueFrom(std::string_view state, std::uint64_t count) {
  // Resuming is possible only before any byte was taken; a false result leaves this object
  // unchanged.
  if (count_ != 0 || count >= Limit()) return false;
  auto hash = TSha256::Restore(state, count);
  if (!hash) return false;
  hash_.Continue(std::move(*hash), count);
  count_ = count;
  return true;
}

std::string TBoundStream::SavedState() {
  std::string state = hash_.SavedState();
  if (hash_.Given() != count_) throw std::runtime_error("bytes held back from the hashing");
  return state;
}

bool TBoundStream::Matches() {
  // Final may be called only once, so the digest is kept for repeated calls.
  if (!digest_) digest_ = hash_.Final();
  return hash_.Given() == count_ && count_ == static_cast<std::uint64_t>(expected_.size) &&
         *digest_ == expected_.sha256;
}
