/*
 * Start wraps the real decode in a Watched, which forwards each call and mirrors progress into the
 * probe's atomics. These hold one decode's state at a time, so the previous decode must be
 * destroyed before the next Start.
 */
#include "DecodeProbe.h"

// One decode, its output counted after each slice.
class DecodeProbe::Watched : public TPatchDecode {
 public:
  Watched(DecodeProbe& probe, std::unique_ptr<TPatchDecode> real)
      : probe_(probe), real_(std::move(real)) {}

  ~Watched() override {
    if (probe_.state_ != State::Ended) probe_.state_ = State::Dropped;
  }

  bool Step() override {
    probe_.state_ = State::Decoding;
    try {
      const bool ended = real_->Step();
      // Stored before the state turns Ended, so a thread that sees Ended also reads the final
      // count.
      probe_.decoded_ = static_cast<int64_t>(real_->Made());
      if (ended) probe_.state_ = State::Ended;
      return ended;
    } catch (...) {
      probe_.state_ = State::Dropped;
      throw;
    }
  }
  std::size_t Made() const override { return real_->Made(); }

 private:
  DecodeProbe& probe_;
  std::unique_ptr<TPatchDecode> real_;
};

std::unique_ptr<TPatchDecode> DecodeProbe::Start(std::string_view reference, std::string_view patch,
                                                 std::span<char> output) {
  decoded_ = 0;
  state_ = State::Started;
  try {
    return std::make_unique<Watched>(*this, real_.Start(reference, patch, output));
  } catch (...) {
    state_ = State::Dropped;
    throw;
  }
}
