// Patches made by the real `zstd --patch-from` decode against their source here, and patches
// that are cut off, corrupt, followed by junk, not frames or asking for too large a window are
// refused with a reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>

#include "platform/zstd/PatchDecoder.h"
#include "support/ZstdPatch.h"

namespace {

using test_support::MakePatch;
using test_support::MakeUnsizedPatch;
using test_support::RandomBytes;

// Past the output the decoder is given: bytes it must never touch.
constexpr std::size_t kGuard = 4096;

struct Decoded {
  std::string bytes;  // what the decode made
  int slices = 1;     // and in how many slices
};

// Decodes all of `patch` against `reference` into an output of `room` bytes, which lies in
// `buffer` before kGuard bytes of 'g'; what it throws passes on.
Decoded DecodeInto(std::string& buffer, std::string_view reference, std::string_view patch,
                   std::size_t room) {
  buffer.assign(room + kGuard, 'g');
  TZstdPatchDecoder decoder;
  auto decode = decoder.Start(reference, patch, {buffer.data(), room});
  Decoded got;
  while (!decode->Step()) ++got.slices;
  got.bytes = buffer.substr(0, decode->Made());
  return got;
}

// The same into room for the new file and the one byte past it that the run gives.
Decoded DecodeAll(std::string_view reference, std::string_view patch, std::size_t newSize) {
  std::string buffer;
  return DecodeInto(buffer, reference, patch, newSize + 1);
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
  const Decoded out = DecodeAll(from_, patch_, to_.size());
  EXPECT_TRUE(out.bytes == to_);  // not printed: megabytes
  EXPECT_GT(out.slices, 1);       // a stop flag is looked at between slices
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
    Decoded out;
    bool threw = false;
    try {
      out = DecodeAll(c.reference, c.patch, to_.size());
    } catch (const EPatchError& e) {
      threw = true;
      EXPECT_NE(std::string(e.what()), "");
    }
    if (c.refused)
      EXPECT_TRUE(threw);
    else
      EXPECT_FALSE(out.bytes == to_);  // not printed: megabytes
  }
}

// A frame that decodes to more than the listed size is refused, and nothing is written past
// the byte after that size: whether its header says how long it is or not.
TEST_F(PatchDecoder, OutputPastTheListedSizeStopsOneByteAfterIt) {
  const std::size_t listed = to_.size() / 2;
  const struct {
    const char* name;
    std::string patch;
  } cases[] = {
      {"a frame that says its size", patch_},
      {"a frame that does not", MakeUnsizedPatch(from_, to_)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer;
    try {
      DecodeInto(buffer, from_, c.patch, listed + 1);
      ADD_FAILURE() << "decoded in full";
    } catch (const EPatchError& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr("runs past the listed " + std::to_string(listed)));
    }
    EXPECT_EQ(buffer.substr(listed + 1), std::string(kGuard, 'g'));
  }
}

// A frame that does not say its size decodes as well, into room that is not more than enough.
TEST_F(PatchDecoder, AFrameWithoutItsSizeDecodes) {
  const Decoded out = DecodeAll(from_, MakeUnsizedPatch(from_, to_), to_.size());
  EXPECT_TRUE(out.bytes == to_);
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// The decoder keeps no window of its own: its history is the output it makes, so what it
// allocates stays far below the file's size (glibc's counts; ASan's allocator keeps its own).
TEST_F(PatchDecoder, TheDecoderHoldsNoCopyOfTheFile) {
  std::string buffer(to_.size() + 1, '\0');
  const struct mallinfo2 before = ::mallinfo2();
  TZstdPatchDecoder decoder;
  auto decode = decoder.Start(from_, patch_, {buffer.data(), buffer.size()});
  EXPECT_FALSE(decode->Step());
  const struct mallinfo2 during = ::mallinfo2();
  const std::size_t held = (during.hblkhd + during.uordblks) - (before.hblkhd + before.uordblks);
  EXPECT_LT(held, to_.size() / 4);
}
#endif

}  // namespace
