#pragma once
#include <cstddef>
#include <functional>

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
};
