#pragma once
// How a run turns a patch into the listed file: the patch decoded against the bytes of the
// installed copy, a slice at a time, so that a cancel between slices is seen at once.
#include <memory>
#include <stdexcept>
#include <string_view>

#include "core/Stream.h"

// A patch that is no single frame, is corrupt, ends early or asks for more window than allowed.
class EPatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One decode under way.
class TPatchDecode {
 public:
  virtual ~TPatchDecode() = default;
  // Decodes the next slice into `out`; true once the patch has ended whole. Throws EPatchError
  // for a bad patch; what `out` throws (a body past its size) passes on.
  virtual bool Step(TStream& out) = 0;
};

class TPatchDecoder {
 public:
  virtual ~TPatchDecoder() = default;
  // A decode of `patch` with `reference` as its source; both must outlive it. Throws EPatchError
  // when the patch's header is not one this decoder takes.
  virtual std::unique_ptr<TPatchDecode> Start(std::string_view reference,
                                              std::string_view patch) = 0;
};
