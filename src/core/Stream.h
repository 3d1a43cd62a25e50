#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct TAlignedBlock;
// A block of bytes a stream has written, which another reader (a hash worker) may hold on to.
using TSharedBlock = std::shared_ptr<const TAlignedBlock>;
// Takes a shared block whose first byte was the `first`-th byte given to Write.
using TBlockReader = std::function<void(TSharedBlock block, int64_t first)>;

// Where a response body goes. Write throws when the bytes cannot be stored.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual void Write(const char* data, std::size_t size) = 0;
  // True when Write would now wait for the disk or for a worker thread. A caller that must not
  // wait (the window's thread) then holds its data back until `wake` has run; `wake` may run
  // on any thread.
  virtual bool Busy(const std::function<void()>& wake) {
    static_cast<void>(wake);
    return false;
  }
  // Asks the stream to hand each block of bytes it writes to `reader` as well, in order, so
  // that whoever also needs the bytes reads them there instead of copying them. Call before
  // the first Write; an empty `reader` ends it. False when the stream keeps no such blocks:
  // the caller then takes the bytes as they are written.
  virtual bool ShareBlocks(TBlockReader reader) {
    static_cast<void>(reader);
    return false;
  }
};
