#pragma once
// A large block of memory that a body passes through on its way to disk, and that a hash
// worker may read beside the writer. The platform allocates and frees the memory.
#include <cstddef>
#include <memory>

// Frees memory that AllocateLargePages gave.
struct TLargePagesFree {
  std::size_t size = 0;
  void operator()(char* p) const;
};
using TLargePages = std::unique_ptr<char, TLargePagesFree>;

// A block aligned as writing past the page cache requires.
struct TAlignedBlock {
  TLargePages data;
  std::size_t size = 0;  // bytes filled
};
