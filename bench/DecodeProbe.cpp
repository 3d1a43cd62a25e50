#include "DecodeProbe.h"

#include <functional>

#include "core/Stream.h"

// One decode, and the stream it writes to counted on the way.
class DecodeProbe::Watched : public TPatchDecode, private TStream {
 public:
  Watched(DecodeProbe& probe, std::unique_ptr<TPatchDecode> real)
      : probe_(probe), real_(std::move(real)) {}

  ~Watched() override {
    if (probe_.state_ != State::Ended) probe_.state_ = State::Dropped;
  }

  bool Step(TStream& out) override {
    probe_.state_ = State::Decoding;
    out_ = &out;
    try {
      const bool ended = real_->Step(*this);
      if (ended) probe_.state_ = State::Ended;
      return ended;
    } catch (...) {
      probe_.state_ = State::Dropped;
      throw;
    }
  }

 private:
  void Write(const char* data, std::size_t size) override {
    out_->Write(data, size);
    probe_.decoded_ += static_cast<int64_t>(size);
  }
  bool Busy(const std::function<void()>& wake) override { return out_->Busy(wake); }
  bool ShareBlocks(TBlockReader reader) override { return out_->ShareBlocks(std::move(reader)); }

  DecodeProbe& probe_;
  std::unique_ptr<TPatchDecode> real_;
  TStream* out_ = nullptr;
};

std::unique_ptr<TPatchDecode> DecodeProbe::Start(std::string_view reference,
                                                 std::string_view patch) {
  decoded_ = 0;
  state_ = State::Started;
  try {
    return std::make_unique<Watched>(*this, real_.Start(reference, patch));
  } catch (...) {
    state_ = State::Dropped;
    throw;
  }
}
