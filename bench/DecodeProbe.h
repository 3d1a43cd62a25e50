#pragma once
// Watches the patch decodes of a window's runs where the run itself sees them: a patch decoder
// that hands every decode to the real one and notes, readable from another thread, whether a
// decode is under way and how many bytes it has put out. The run's log says nothing until a
// decode has ended, no transfer event fires while it runs, and NAME.bak has its whole size
// before the first byte is decoded into it, so none of those tells when a decode is under way.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/PatchDecoding.h"

class DecodeProbe : public TPatchDecoder {
 public:
  // `real` decodes; it must outlive the probe.
  explicit DecodeProbe(TPatchDecoder& real) : real_(real) {}

  std::unique_ptr<TPatchDecode> Start(std::string_view reference, std::string_view patch,
                                      std::span<char> output) override;

  // A decode has begun its first slice, whatever has become of it since.
  bool Begun() const { return state_ != State::None && state_ != State::Started; }
  // A decode has begun its first slice and has neither ended nor been let go of.
  bool Decoding() const { return state_ == State::Decoding; }
  // The latest decode reached its patch's end.
  bool Ended() const { return state_ == State::Ended; }
  // The latest decode was let go of before its end: stopped, or failed.
  bool Dropped() const { return state_ == State::Dropped; }
  // Bytes the latest decode has put out so far.
  int64_t DecodedBytes() const { return decoded_; }

 private:
  class Watched;
  enum class State { None, Started, Decoding, Ended, Dropped };

  TPatchDecoder& real_;
  std::atomic<State> state_{State::None};
  std::atomic<int64_t> decoded_{0};
};
