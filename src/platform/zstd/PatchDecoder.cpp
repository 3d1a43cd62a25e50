#include "platform/zstd/PatchDecoder.h"

// The frame header reader and the window limits are of libzstd's advanced API.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <string>
#include <vector>

namespace {

// About a millisecond of decoding: a stop flag checked between slices is seen at once.
constexpr std::size_t kSliceBytes = std::size_t{1} << 20;

struct TDCtxFree {
  void operator()(ZSTD_DCtx* ctx) const { ZSTD_freeDCtx(ctx); }
};
using TDCtx = std::unique_ptr<ZSTD_DCtx, TDCtxFree>;

void Check(std::size_t code, const char* what) {
  if (ZSTD_isError(code)) throw EPatchError(std::string(what) + ": " + ZSTD_getErrorName(code));
}

// The window bits a frame of that window size needs (at least zstd's smallest).
int WindowLogFor(unsigned long long windowSize) {
  int log = ZSTD_WINDOWLOG_MIN;
  while (log < 63 && (1ull << log) < windowSize) ++log;
  return log;
}

class TZstdDecode : public TPatchDecode {
 public:
  TZstdDecode(std::string_view reference, std::string_view patch)
      : ctx_(ZSTD_createDCtx()), in_{patch.data(), patch.size(), 0} {
    if (!ctx_) throw EPatchError("no memory for a zstd decoder");
    ZSTD_frameHeader header{};
    const std::size_t got = ZSTD_getFrameHeader(&header, patch.data(), patch.size());
    Check(got, "reading the patch's frame header");
    if (got != 0) throw EPatchError("the patch ends inside its frame header");
    if (header.frameType != ZSTD_frame) throw EPatchError("the patch is not a zstd frame");
    const int log = WindowLogFor(header.windowSize);
    if (log > kPatchWindowLogMax)
      throw EPatchError("the patch asks for a window of " + std::to_string(header.windowSize) +
                        " bytes, more than 2 GiB");
    // The window is what the frame says it needs, and never more than the cap.
    Check(ZSTD_DCtx_setParameter(ctx_.get(), ZSTD_d_windowLogMax, log), "setting the window");
    Check(ZSTD_DCtx_refPrefix(ctx_.get(), reference.data(), reference.size()),
          "referring to the installed file");
    out_.resize(ZSTD_DStreamOutSize());
  }

  bool Step(TStream& out) override {
    std::size_t made = 0;
    while (made < kSliceBytes) {
      ZSTD_outBuffer buf{out_.data(), out_.size(), 0};
      const std::size_t left = ZSTD_decompressStream(ctx_.get(), &buf, &in_);
      Check(left, "decoding the patch");
      if (buf.pos > 0) out.Write(out_.data(), buf.pos);
      made += buf.pos;
      if (left == 0) {
        // One frame and nothing after it: trailing bytes would be another frame's or junk.
        if (in_.pos != in_.size) throw EPatchError("the patch holds bytes after its frame");
        return true;
      }
      // All input taken and the output not full: the decoder waits for bytes that never come.
      if (in_.pos == in_.size && buf.pos < buf.size)
        throw EPatchError("the patch ends before its frame does");
    }
    return false;
  }

 private:
  TDCtx ctx_;
  ZSTD_inBuffer in_;
  std::vector<char> out_;
};

}  // namespace

std::unique_ptr<TPatchDecode> TZstdPatchDecoder::Start(std::string_view reference,
                                                       std::string_view patch) {
  return std::make_unique<TZstdDecode>(reference, patch);
}
