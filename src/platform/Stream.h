#pragma once
#include <cstddef>

// Where a response body goes. Write throws when the bytes cannot be stored.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual void Write(const char* data, std::size_t size) = 0;
};
