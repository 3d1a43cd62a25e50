/*
 * Passes a body on to another stream while hashing and counting it, up to a limit; Matches then
 * compares count and digest with the expected file.
 */
#include "BoundStream.h"

#include <algorithm>
#include <string>

TBoundStream::TBoundStream(TStream& inner, const TFileCheck& expected)
    : inner_(inner), expected_(expected) {
  // Matches casts the size to unsigned, where a negative one would turn huge.
  if (expected.size < 0) throw std::invalid_argument("negative file size in a file check");
}

void TBoundStream::Write(const char* data, std::size_t size) {
  Take(data, size, true);
}

void TBoundStream::Take(const char* data, std::size_t size, bool passOn) {
  const std::uint64_t limit = Limit();
  const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - count_));
  if (taken > 0) {
    // Goes first: if it throws, neither hash nor count includes these bytes.
    if (passOn) inner_.Write(data, taken);
    hash_.Update(data, taken);
    count_ += taken;
  }
  if (count_ == limit)
    throw EBodyTooLong("body longer than the " + std::to_string(expected_.size) +
                       " bytes the update list gives");
}

bool TBoundStream::ContinueFrom(std::string_view state, std::uint64_t count) {
  // Only a stream that has counted nothing can resume; a refusal leaves hash and count unchanged.
  if (count_ != 0 || count >= Limit()) return false;
  auto hash = TSha256::Restore(state, count);
  if (!hash) return false;
  hash_.Continue(std::move(*hash));
  count_ = count;
  return true;
}

bool TBoundStream::Matches() {
  // The hasher allows one Final, so the digest is kept for later calls.
  if (!digest_) digest_ = hash_.Final();
  return count_ == static_cast<std::uint64_t>(expected_.size) && *digest_ == expected_.sha256;
}
