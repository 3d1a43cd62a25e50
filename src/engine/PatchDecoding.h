#pragma once
// How a run turns a patch into the listed file: the patch decoded against the bytes of the
// installed copy, a slice at a time, so that a cancel between slices is seen at once.
#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

// A patch that is no single frame, is corrupt, ends early or asks for more window than allowed.
class EPatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One decode under way: it makes the new file in the output it was started with, from its
// first byte on, and looks back at what it made there as its history.
class TPatchDecode {
 public:
  virtual ~TPatchDecode() = default;
  // Decodes the next slice; true once the patch has ended whole. Throws EPatchError for a bad
  // patch, and for one whose output would fill all of the output given.
  virtual bool Step() = 0;
  // Bytes made so far, at the start of the output.
  virtual std::size_t Made() const = 0;
};

class TPatchDecoder {
 public:
  virtual ~TPatchDecoder() = default;
  // A decode of `patch` with `reference` as its source into `output`, which must stay where it
  // is and be left alone while the decode lives; all three must outlive it. `output` is one
  // byte longer than the file may be: an output that reaches that byte is refused there.
  // Throws EPatchError when the patch's header is not one this decoder takes.
  virtual std::unique_ptr<TPatchDecode> Start(std::string_view reference, std::string_view patch,
                                              std::span<char> output) = 0;
};
