#include "platform/zstd/PatchDecoder.h"

// The frame header reader, the window limits and the stable output are of libzstd's advanced
// API.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <string>

namespace {

// About a millisecond of decoding: a stop flag checked between slices is seen at once.
constexpr std::size_t kSliceBytes = std::size_t{1} << 20;
// The patch is handed over this much at a time. The output is one buffer for the whole file,
// so only the input bounds a call: no more blocks than fit in this (a block of 4 bytes may make
// 128 KiB, so a call makes about 1 MiB at most), and never the whole frame at once, which libzstd
// would decode in one go.
constexpr std::size_t kInputStep = 32;

struct TDCtxFree {
  void operator()(ZSTD_DCtx* ctx) const { ZSTD_freeDCtx(ctx); }
};
using TDCtx = std::unique_ptr<ZSTD_DCtx, TDCtxFree>;

[[noreturn]] void TooLong(std::size_t room) {
  throw EPatchError("the patch's output runs past the listed " + std::to_string(room - 1) +
                    " bytes");
}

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
  TZstdDecode(std::string_view reference, std::string_view patch, std::span<char> output)
      : ctx_(ZSTD_createDCtx()),
        patch_(patch),
        in_{patch.data(), 0, 0},
        out_{output.data(), output.size(), 0} {
    if (!ctx_) throw EPatchError("no memory for a zstd decoder");
    ZSTD_frameHeader header{};
    const std::size_t got = ZSTD_getFrameHeader(&header, patch.data(), patch.size());
    Check(got, "reading the patch's frame header");
    if (got != 0) throw EPatchError("the patch ends inside its frame header");
    if (header.frameType != ZSTD_frame) throw EPatchError("the patch is not a zstd frame");
    if (header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN &&
        header.frameContentSize >= output.size())
      TooLong(output.size());
    const int log = WindowLogFor(header.windowSize);
    if (log > kPatchWindowLogMax)
      throw EPatchError("the patch asks for a window of " + std::to_string(header.windowSize) +
                        " bytes, more than 2 GiB");
    // The window is what the frame says it needs, and never more than the cap. Its history is
    // the output itself, so that the decoder holds no copy of the file in memory of its own.
    Check(ZSTD_DCtx_setParameter(ctx_.get(), ZSTD_d_windowLogMax, log), "setting the window");
    Check(ZSTD_DCtx_setParameter(ctx_.get(), ZSTD_d_stableOutBuffer, 1), "decoding in place");
    Check(ZSTD_DCtx_refPrefix(ctx_.get(), reference.data(), reference.size()),
          "referring to the installed file");
  }

  bool Step() override {
    const std::size_t start = out_.pos;
    while (out_.pos - start < kSliceBytes) {
      in_.size = std::min(patch_.size(), in_.pos + kInputStep);
      const std::size_t left = ZSTD_decompressStream(ctx_.get(), &out_, &in_);
      // A block that does not fit in what is left of the output is one past the listed size.
      if (ZSTD_isError(left) && ZSTD_getErrorCode(left) == ZSTD_error_dstSize_tooSmall)
        TooLong(out_.size);
      Check(left, "decoding the patch");
      if (out_.pos == out_.size) TooLong(out_.size);
      if (left == 0) {
        // One frame and nothing after it: trailing bytes would be another frame's or junk.
        if (in_.pos != patch_.size()) throw EPatchError("the patch holds bytes after its frame");
        return true;
      }
      // All of the patch taken and the frame not ended: it waits for bytes that never come.
      if (in_.pos == patch_.size()) throw EPatchError("the patch ends before its frame does");
    }
    return false;
  }

  std::size_t Made() const override { return out_.pos; }

 private:
  TDCtx ctx_;
  std::string_view patch_;
  ZSTD_inBuffer in_;
  ZSTD_outBuffer out_;  // the same buffer each call, as the stable output asks
};

}  // namespace

std::unique_ptr<TPatchDecode> TZstdPatchDecoder::Start(std::string_view reference,
                                                       std::string_view patch,
                                                       std::span<char> output) {
  return std::make_unique<TZstdDecode>(reference, patch, output);
}
