// Patches made by the real `zstd --patch-from` decode against their source here, and patches
// that are cut off, corrupt, followed by junk, not frames or asking for too large a window are
// refused with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/zstd/PatchDecoder.h"
#include "support/StringStream.h"
#include "support/ZstdPatch.h"
#include "trust/BoundStream.h"

namespace {

using test_support::MakePatch;
using test_support::RandomBytes;

// Decodes all of `patch` against `reference` into `out`; the number of slices it took.
int DecodeAll(std::string_view reference, std::string_view patch, TStream& out) {
  TZstdPatchDecoder decoder;
  auto decode = decoder.Start(reference, patch);
  int slices = 1;
  while (!decode->Step(out)) ++slices;
  return slices;
}

class PatchDecoder : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::CanMakePatches()) << "zstd is not installed (scripts/setup)";
    from_ = RandomBytes(3 << 20, 1);
    to_ = from_;
    to_.insert(4096, RandomBytes(65536, 2));  // an insertion near the start
    for (std::size_t at = 100000; at < to_.size(); at += 400000) to_[at] ^= 0x5a;  // some edits
    patch_ = MakePatch(from_, to_);
  }

  std::string from_, to_, patch_;
};

TEST_F(PatchDecoder, CliPatchDecodesToTheNewFileInSlices) {
  EXPECT_LT(patch_.size(), to_.size() / 10);
  test_support::StringStream out;
  const int slices = DecodeAll(from_, patch_, out);
  EXPECT_TRUE(out.text == to_);  // not printed: megabytes
  EXPECT_GT(slices, 1);          // a stop flag is looked at between slices
}

TEST_F(PatchDecoder, BadPatchesAreRefused) {
  std::string corrupt = patch_;
  for (std::size_t i = 20; i < corrupt.size(); i += 97) corrupt[i] ^= 0x33;
  std::string junk = patch_ + "junk";
  // Magic, a descriptor without single-segment, then a window of 2^32 bytes (exponent 22).
  const std::string hugeWindow("\x28\xb5\x2f\xfd\x00\xb0\x01\x00\x00", 9);
  const std::string skippable("\x50\x2a\x4d\x18\x00\x00\x00\x00", 8);
  const struct {
    const char* name;
    std::string patch;
    std::string reference;
    bool refused;  // else it may decode, but never to the new file
  } cases[] = {
      {"cut off", patch_.substr(0, patch_.size() / 2), from_, true},
      {"empty", "", from_, true},
      {"corrupt", corrupt, from_, true},
      {"bytes after the frame", junk, from_, true},
      {"a window past 2 GiB", hugeWindow, from_, true},
      {"a skippable frame", skippable, from_, true},
      {"against another source", patch_, RandomBytes(from_.size(), 9), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::StringStream out;
    bool threw = false;
    try {
      DecodeAll(c.reference, c.patch, out);
    } catch (const EPatchError& e) {
      threw = true;
      EXPECT_NE(std::string(e.what()), "");
    }
    if (c.refused)
      EXPECT_TRUE(threw);
    else
      EXPECT_FALSE(out.text == to_);  // not printed: megabytes
  }
}

TEST_F(PatchDecoder, OutputPastTheListedSizeStopsOneByteAfterIt) {
  test_support::StringStream sink;
  const TFileCheck check{static_cast<int64_t>(to_.size() / 2), {}};
  TBoundStream bound(sink, check);
  EXPECT_THROW(DecodeAll(from_, patch_, bound), EBodyTooLong);
  EXPECT_EQ(sink.text.size(), to_.size() / 2 + 1);
}

}  // namespace
