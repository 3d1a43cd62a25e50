#pragma once
// Patches made as a vendor makes them, with the real `zstd --patch-from` (Debian's zstd), and
// the random bytes they are made of.
#include <random>
#include <string>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace test_support {

inline const std::string kZstdPath = "/usr/bin/zstd";

// `n` bytes no compressor can shrink, the same for the same `seed`.
inline std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// `to` as a patch from `from`; empty, with a failed expectation, when zstd fails.
inline std::string PatchWithCli(const std::string& from, const std::string& to) {
  const TempDir dir;
  WriteFile(dir / "old", from);
  WriteFile(dir / "new", to);
  const auto r =
      RunProgram({kZstdPath, "-q", "-f", "--patch-from=old", "new", "-o", "new.zst"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return ReadFile(dir / "new.zst");
}

}  // namespace test_support
