#pragma once
// What changes whenever a file's content is written: its size and modification time.
#include <cstdint>

struct TFileStamp {
  int64_t size = 0;
  int64_t seconds = 0;      // of the modification time
  int64_t nanoseconds = 0;  // of the modification time
  bool operator==(const TFileStamp&) const = default;
};
