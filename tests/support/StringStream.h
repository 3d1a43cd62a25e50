#pragma once
#include <string>

#include "core/Stream.h"

namespace test_support {

// Collects a response body in memory.
class StringStream : public TStream {
 public:
  void Write(const char* data, std::size_t size) override { text.append(data, size); }
  std::string text;
};

}  // namespace test_support
