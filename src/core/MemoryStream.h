#pragma once
// A body kept in memory up to a limit, and the error that a body past its limit ends with.
#include <cstddef>
#include <stdexcept>
#include <string>

#include "core/Stream.h"

// Thrown by TMemoryStream::Write when the body would pass its limit; ends the transfer.
class EBodyTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Collects a body in memory, up to a limit.
class TMemoryStream : public TStream {
 public:
  explicit TMemoryStream(std::size_t limit) : limit_(limit) {}
  void Write(const char* data, std::size_t size) override;
  const std::string& Text() const { return text_; }

 private:
  std::size_t limit_;
  std::string text_;
};
