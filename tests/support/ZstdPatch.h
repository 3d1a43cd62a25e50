#pragma once
// Patches made as a vendor makes them: on Linux with the real `zstd --patch-from` (Debian's
// zstd), under Wine, where that program does not run, with the same libzstd call it makes (the
// installed file as the reference prefix, long distance matching, a window that covers it).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "support/TempDir.h"
#ifdef _WIN32
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#else
#include "support/RunProgram.h"
#endif

namespace test_support {

// `n` bytes no compressor can shrink, the same for the same `seed`.
inline std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

#ifdef _WIN32
inline bool CanMakePatches() {
  return true;
}

// `to` as a patch from `from`; empty, with a failed expectation, when libzstd fails.
inline std::string MakePatch(const std::string& from, const std::string& to) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> ctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  int windowLog = 10;
  while (windowLog < 31 && (std::size_t{1} << windowLog) < std::max(from.size(), to.size()))
    ++windowLog;
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_windowLog, windowLog + 1 > 31 ? 31 : windowLog + 1);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_enableLongDistanceMatching, 1);
  ZSTD_CCtx_refPrefix(ctx.get(), from.data(), from.size());
  std::string out(ZSTD_compressBound(to.size()), '\0');
  const std::size_t n = ZSTD_compress2(ctx.get(), out.data(), out.size(), to.data(), to.size());
  EXPECT_FALSE(ZSTD_isError(n)) << ZSTD_getErrorName(n);
  out.resize(ZSTD_isError(n) ? 0 : n);
  return out;
}

// The same as a stream whose end was not known at its start: a frame that does not say the
// size of what it decodes to, as `zstd --patch-from` makes from a pipe.
inline std::string MakeUnsizedPatch(const std::string& from, const std::string& to) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> ctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_windowLog, 24);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_enableLongDistanceMatching, 1);
  ZSTD_CCtx_refPrefix(ctx.get(), from.data(), from.size());
  std::string out(ZSTD_compressBound(to.size()), '\0');
  ZSTD_outBuffer frame{out.data(), out.size(), 0};
  ZSTD_inBuffer first{to.data(), to.size() / 2, 0};
  ZSTD_inBuffer rest{to.data() + to.size() / 2, to.size() - to.size() / 2, 0};
  std::size_t n = ZSTD_compressStream2(ctx.get(), &frame, &first, ZSTD_e_continue);
  while (!ZSTD_isError(n) && (n = ZSTD_compressStream2(ctx.get(), &frame, &rest, ZSTD_e_end)) > 0) {
  }
  EXPECT_FALSE(ZSTD_isError(n)) << ZSTD_getErrorName(n);
  out.resize(ZSTD_isError(n) ? 0 : frame.pos);
  return out;
}
#else
inline const std::string kZstdPath = "/usr/bin/zstd";

inline bool CanMakePatches() {
  return std::filesystem::exists(kZstdPath);
}

// `to` as a patch from `from`; empty, with a failed expectation, when zstd fails.
inline std::string MakePatch(const std::string& from, const std::string& to) {
  const TempDir dir;
  WriteFile(dir / "old", from);
  WriteFile(dir / "new", to);
  const auto r =
      RunProgram({kZstdPath, "-q", "-f", "--patch-from=old", "new", "-o", "new.zst"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return ReadFile(dir / "new.zst");
}

// The same as a frame that does not say the size of what it decodes to.
inline std::string MakeUnsizedPatch(const std::string& from, const std::string& to) {
  const TempDir dir;
  WriteFile(dir / "old", from);
  WriteFile(dir / "new", to);
  const auto r = RunProgram(
      {kZstdPath, "-q", "-f", "--no-content-size", "--patch-from=old", "new", "-o", "new.zst"},
      dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return ReadFile(dir / "new.zst");
}
#endif

}  // namespace test_support
