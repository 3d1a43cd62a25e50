#pragma once
// A body passed on to another stream up to a limit: a server can never make the run store or
// read more than that, however long it sends.
#include <cstddef>
#include <string>
#include <utility>

#include "core/MemoryStream.h"
#include "core/Stream.h"

// An update list is a few KiB even with hundreds of entries.
constexpr std::size_t kMaxListSize = std::size_t{1} << 20;

class TCappedStream : public TStream {
 public:
  // `why`, when given, says in the error what the limit is.
  TCappedStream(TStream& to, std::size_t limit, std::string why = {})
      : to_(to), limit_(limit), why_(std::move(why)) {}
  // Throws EBodyTooLarge, which ends the transfer, when the body would pass the limit.
  void Write(const char* data, std::size_t size) override {
    if (size > limit_ - taken_)
      throw EBodyTooLarge("body longer than " + std::to_string(limit_) + " bytes" +
                          (why_.empty() ? "" : ", " + why_));
    taken_ += size;
    to_.Write(data, size);
  }
  bool Busy(const std::function<void()>& wake) override { return to_.Busy(wake); }

 private:
  TStream& to_;
  std::size_t limit_;
  std::string why_;
  std::size_t taken_ = 0;
};
