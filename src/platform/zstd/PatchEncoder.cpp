#include "platform/zstd/PatchEncoder.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

ZSTD_CCtx* Context(void* context) {
  return static_cast<ZSTD_CCtx*>(context);
}

std::size_t Checked(std::size_t result, const char* what) {
  if (ZSTD_isError(result))
    throw std::runtime_error(std::string("zstd cannot ") + what + ": " + ZSTD_getErrorName(result));
  return result;
}

// The window must reach back over the whole reference from the end of the new file, as
// zstd --patch-from sets it: one more than the highest bit of the larger size.
int WindowLogFor(std::int64_t largest) {
  const int log = std::bit_width(static_cast<std::uint64_t>(std::max<std::int64_t>(largest, 1)));
  const ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
  return std::clamp(log, bounds.lowerBound, std::min(bounds.upperBound, 31));
}

void Set(ZSTD_CCtx* context, ZSTD_cParameter parameter, int value, const char* what) {
  Checked(ZSTD_CCtx_setParameter(context, parameter, value), what);
}

}  // namespace

int PatchLevel(std::int64_t largest) {
  return largest <= kFinestPatchUpTo ? 19 : 9;
}

void TPatchEncoder::TContextFree::operator()(void* context) const {
  ZSTD_freeCCtx(Context(context));
}

TPatchEncoder::TPatchEncoder(std::string_view reference, std::int64_t targetSize)
    : context_(ZSTD_createCCtx()), buffer_(std::make_unique<char[]>(ZSTD_CStreamOutSize())) {
  const auto referenceSize = static_cast<std::int64_t>(reference.size());
  if (targetSize < 0 || targetSize > kMaxPatchedFileSize || referenceSize > kMaxPatchedFileSize)
    throw std::runtime_error("no patch for a file over 2 GiB");
  ZSTD_CCtx* context = Context(context_.get());
  if (!context) throw std::runtime_error("zstd cannot make a compression context");
  const std::int64_t largest = std::max(referenceSize, targetSize);
  Set(context, ZSTD_c_compressionLevel, PatchLevel(largest), "set the level");
  Set(context, ZSTD_c_windowLog, WindowLogFor(largest), "set the window");
  Set(context, ZSTD_c_enableLongDistanceMatching, 1, "match over long distances");
  Set(context, ZSTD_c_checksumFlag, 1, "add the frame's checksum");
  Set(context, ZSTD_c_contentSizeFlag, 1, "record the new file's size");
  Checked(ZSTD_CCtx_setPledgedSrcSize(context, static_cast<unsigned long long>(targetSize)),
          "take the new file's size");
  Checked(ZSTD_CCtx_refPrefix(context, reference.data(), reference.size()),
          "take the installed file as reference");
}

TPatchEncoder::~TPatchEncoder() = default;

bool TPatchEncoder::Add(std::string_view piece, const TSink& out) {
  return Pump(piece, false, out);
}

bool TPatchEncoder::Finish(const TSink& out) {
  return Pump({}, true, out);
}

bool TPatchEncoder::Pump(std::string_view piece, bool last, const TSink& out) {
  ZSTD_inBuffer in{piece.data(), piece.size(), 0};
  const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
  while (true) {
    ZSTD_outBuffer frame{buffer_.get(), ZSTD_CStreamOutSize(), 0};
    const std::size_t left =
        Checked(ZSTD_compressStream2(Context(context_.get()), &frame, &in, mode), "compress");
    if (frame.pos && !out({buffer_.get(), frame.pos})) return false;
    if (last ? left == 0 : in.pos == in.size) return true;
  }
}
