/*
 * Checks that a downloaded body is held to the size and SHA-256 digest listed for it. Texts are
 * parsed into a TFileCheck, and a TBoundStream built from a target stream and that check passes
 * bytes on, counts and hashes them, throws EBodyTooLong once the body runs past its size, and
 * tells through Matches whether count and digest agree. Over a TPosixWorkFile the hash is fed by
 * the blocks the file writes, so the file is drained before Matches or SavedState is asked. A
 * saved hashing state takes the place of the earlier bytes when a later run continues a download.
 * Expected digests come from Sha256Hex, which the first test holds to fixed values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/posix/DirectWriter.h"
#include "platform/posix/Files.h"
#include "support/Sha256Hex.h"
#include "support/StringStream.h"
#include "support/TempDir.h"
#include "trust/BackgroundSha256.h"
#include "trust/BoundStream.h"
#include "trust/FileCheck.h"
#include "trust/Sha256.h"

namespace {

using test_support::Sha256Hex;

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A million 'a' fed in uneven pieces, across block boundaries.
  TSha256 hash;
  const std::string piece(2000, 'a');
  std::size_t left = 1'000'000;
  // Sizes run 1, 62, 123 and so on; the remainder is at most 996, so no size exceeds 1057 and each
  // read stays inside the 2000 bytes of `piece`.
  for (std::size_t size = 1; left > 0; size = size % 997 + 61) {
    const std::size_t n = std::min(size, left);
    hash.Update(piece.data(), n);
    left -= n;
  }
  EXPECT_EQ(ToHex(hash.Final()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Final starts the hasher over.
  EXPECT_EQ(ToHex(hash.Final()), Sha256Hex(""));
}

// Only plain decimal digits count as a size, with leading zeros allowed: "007" is 7. The largest
// int64_t is accepted and the number one above it refused; the text of twenty nines exceeds even
// an unsigned 64-bit integer, so a parser that let its sum wrap would fail here.
TEST(FileCheck, SizeTexts) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> size;
  };
  const Case cases[] = {
      {"0", 0},
      {"1234", 1234},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseFileSize(c.text), c.size);
  }
}

TEST(FileCheck, Sha256Texts) {
  const std::string lower = Sha256Hex("abc");
  std::string upper = lower;
  // toupper is undefined for a negative char, hence the step through unsigned char.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string mixed = lower;
  // The digest of "abc" starts with 'b' and ends with 'd', so these two writes change only the
  // case of digits and the value stays the same.
  mixed[0] = 'B';
  mixed[63] = 'D';
  for (const std::string& good : {lower, upper, mixed}) {
    SCOPED_TRACE(good);
    const auto digest = ParseSha256(good);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(ToHex(*digest), lower);
  }
  // Apart from the empty text and the next two, which have 63 and 65 characters, these are all 64
  // long, so a check of the length alone would let them through.
  const std::string bad[] = {
      "",
      lower.substr(1),
      lower + "0",
      " " + lower.substr(1),
      lower.substr(0, 63) + "g",
      lower.substr(0, 63) + " ",
      "0x" + lower.substr(2),
      std::string(64, 'z'),
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseSha256(text).has_value());
  }
  // A check needs both halves: a size without a hash, or a hash without a size, gives none.
  EXPECT_FALSE(ParseFileCheck("3", "").has_value());
  EXPECT_FALSE(ParseFileCheck("", lower).has_value());
  const auto both = ParseFileCheck("3", upper);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->size, 3);
  // The hash went in with upper-case digits; ToHex writes lower case, so the comparison is with
  // `lower`.
  EXPECT_EQ(ToHex(both->sha256), lower);
}

// Unsigned lists may give neither key, or a size alone; whatever else they give must be a
// check that can be made, or the entry is at fault.
TEST(FileCheck, AListedSizeAndHashBindTheEntryOrPutItAtFault) {
  const std::string hash = Sha256Hex("abc");
  const struct {
    const char* what;
    std::string size, sha256;
    bool bound;
    const char* fault;  // a part of the reason; nullptr for none
  } cases[] = {
      {"both valid", "3", hash, true, nullptr},
      {"neither", "", "", false, nullptr},
      {"a size alone", "3", "", false, nullptr},
      {"a malformed size beside a valid hash", "3 bytes", hash, false,
       "SIZE7 \"3 bytes\" is not a number of bytes"},
      {"a malformed size alone", "-1", "", false, "SIZE7 \"-1\" is not a number of bytes"},
      {"a malformed hash beside a valid size", "3", hash.substr(1), false, "is not 64 hex digits"},
      {"a malformed hash alone", "", "xyz", false, "SHA2567 \"xyz\" is not 64 hex digits"},
      {"a hash without its size", "", hash, false, "SHA2567 is given without SIZE7"},
      {"a long malformed value is cut", std::string(1000, 'x'), hash, false, "\"xxxxxxxxxx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The last argument is the entry's number as text; it ends the key names in the reasons, which
    // is why they speak of SIZE7 and SHA2567.
    const TListedCheck listed = ReadListedCheck(c.size, c.sha256, "7");
    EXPECT_EQ(listed.check.has_value(), c.bound);
    if (c.fault) {
      EXPECT_NE(listed.fault.find(c.fault), std::string::npos) << listed.fault;
      // The listed value is quoted in the reason, but only its beginning when it is long: the one
      // of 1000 characters must still give fewer than 200 in all.
      EXPECT_LT(listed.fault.size(), 200u) << listed.fault;
    } else {
      EXPECT_EQ(listed.fault, "");
    }
  }
}

// A body delivered in pieces to a stream that expects `promised`.
struct BoundCase {
  const char* name;
  std::string promised;
  std::vector<std::string> pieces;
  std::string forwarded;  // what reaches the file
  bool stopped;           // a write threw
  bool matches;
};

// A body that is too long has one byte beyond its size passed on before the write throws. For
// "hello", a piece "hello, world" leaves "hello," in the file and a count of 6, so Matches stays
// false even though the first five bytes were right. A short body throws nothing; only Matches
// tells.
TEST(BoundStream, PassesCountsHashesAndStops) {
  const BoundCase cases[] = {
      {"exact, one piece", "hello", {"hello"}, "hello", false, true},
      {"exact, many pieces", "hello", {"he", "", "l", "lo"}, "hello", false, true},
      {"empty file", "", {}, "", false, true},
      {"short", "hello", {"hel"}, "hel", false, false},
      {"same size, one bit off", "hello", {"hellm"}, "hellm", false, false},
      {"one byte too many", "hello", {"hello!"}, "hello!", true, false},
      {"overlong piece is cut", "hello", {"hello, world"}, "hello,", true, false},
      {"overlong after exact", "hello", {"hello", "xyz"}, "hellox", true, false},
      {"empty file, any byte", "", {"abc"}, "a", true, false},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::StringStream file;
    // The check is made from the promised text, not from the pieces, so a row whose pieces differ
    // from it must fail on size or digest.
    TBoundStream bound(file,
                       *ParseFileCheck(std::to_string(c.promised.size()), Sha256Hex(c.promised)));
    bool stopped = false;
    for (const std::string& piece : c.pieces) {
      try {
        bound.Write(piece.data(), piece.size());
      } catch (const EBodyTooLong&) {
        stopped = true;
        break;  // the transfer ends here
      }
    }
    EXPECT_EQ(file.text, c.forwarded);
    // The count covers the one byte too many as well, so it equals what the file got and not what
    // was promised.
    EXPECT_EQ(bound.Count(), c.forwarded.size());
    EXPECT_EQ(stopped, c.stopped);
    EXPECT_EQ(bound.Matches(), c.matches);
    EXPECT_EQ(bound.Matches(), c.matches);  // asking again gives the same answer
  }
}

// Bytes given through Earlier use up the promised size without reaching the file, as when a piece
// from a former run is already there. With "hel" given earlier, 2 of the 5 bytes remain.
TEST(BoundStream, EarlierBytesAreCountedAndHashedButNotPassedOn) {
  struct EarlierCase {
    const char* name;
    std::string earlier, written;
    bool stopped, matches;
  };
  const EarlierCase cases[] = {
      {"rest completes the file", "hel", "lo", false, true},
      {"rest differs", "hel", "lp", false, false},
      {"earlier bytes wrong", "hal", "lo", false, false},
      {"rest runs past the size", "hel", "loo", true, false},
  };
  for (const EarlierCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::StringStream file;
    TBoundStream bound(file, *ParseFileCheck("5", Sha256Hex("hello")));
    bound.Earlier().Write(c.earlier.data(), c.earlier.size());
    bool stopped = false;
    try {
      bound.Write(c.written.data(), c.written.size());
    } catch (const EBodyTooLong&) {
      stopped = true;
    }
    // Each `earlier` has 3 bytes, so at most 5 - 3 + 1 = 3 written bytes get through, the last of
    // them the one that makes the write throw.
    EXPECT_EQ(file.text, c.written.substr(0, 3));
    EXPECT_EQ(stopped, c.stopped);
    EXPECT_EQ(bound.Matches(), c.matches);
  }
}

TEST(BackgroundSha256, SameDigestAsHashingInOnePiece) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  struct SizeCase {
    std::size_t total, piece;
  };
  // Around the block size, and long enough to fill the queue the receiver waits on.
  const SizeCase cases[] = {{0, 1},
                            {1, 1},
                            {kBlock - 1, 4096},
                            {kBlock, kBlock},
                            {kBlock + 1, 7919},
                            {9 * kBlock + 3, 3 * kBlock + 1},
                            {3 * kBlock, 16384}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " bytes in pieces of " + std::to_string(c.piece));
    std::string body(c.total, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) >> 7);
    TBackgroundSha256 background;
    // For a total of 0 this loop never runs, and Final alone must give the digest of an empty
    // body. The piece of 3 * kBlock + 1 goes exactly three times into 9 * kBlock + 3, so single
    // updates there span several blocks.
    for (std::size_t at = 0; at < body.size(); at += c.piece)
      background.Update(body.data() + at, std::min(c.piece, body.size() - at));
    EXPECT_EQ(ToHex(background.Final()), Sha256Hex(body));
  }
}

// Over a file, the hash reads the blocks the file writes instead of copies: whatever the pieces,
// the earlier bytes and the block a change falls in, it must judge exactly as over a copy.
TEST(BoundStream, HashesTheBlocksItsFileWritesAsItWouldCopies) {
  constexpr std::size_t kBlock = TDirectWriter::kBlock;
  constexpr std::size_t kAtOnce = std::size_t{1} << 20;  // hashed at once, not from blocks
  // Two whole blocks of the file and a partial third, so the end of the body is never on a block's
  // edge.
  std::string body(2 * kBlock + 300001, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 29) >> 4);
  const struct {
    const char* name;
    std::size_t earlier, piece;
    std::size_t flipped;  // the byte changed on the wire, or npos
  } cases[] = {
      {"pieces as libcurl gives them", 0, 16384, std::string::npos},
      {"pieces across blocks", 0, kBlock + 1, std::string::npos},
      {"the whole first hash block at once", 0, kAtOnce, std::string::npos},
      {"the whole body at once", 0, body.size(), std::string::npos},
      {"after earlier bytes", 100, 7919, std::string::npos},
      {"earlier bytes up to a block's end", kBlock - 1, 16384, std::string::npos},
      {"a change among the first bytes", 0, 16384, 5},
      {"a change in a whole block", 0, 16384, kBlock + 77},
      {"a change in the last, partial block", 0, 16384, body.size() - 1},
      {"a change after earlier bytes", 100, 7919, kAtOnce + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    const std::string path = dir / "body.bin";
    const std::string earlier = body.substr(0, c.earlier);
    std::string sent = body.substr(c.earlier);
    // `flipped` is an offset in the whole body while `sent` starts after the earlier bytes, so the
    // offset is shifted; no row flips a byte inside the earlier part, where the subtraction would
    // wrap. One changed bit is enough to make the digest differ.
    if (c.flipped != std::string::npos) sent[c.flipped - c.earlier] ^= 0x10;
    std::unique_ptr<TPosixWorkFile> file;
    // Without earlier bytes the file starts fresh. Otherwise they are put on disk first and the
    // file is resumed after them, so they must be given to the hash through Earlier and not
    // written again.
    if (c.earlier == 0) {
      file = std::make_unique<TPosixWorkFile>(path);
    } else {
      test_support::WriteFile(path, earlier);
      file = TPosixWorkFile::Resume(path, 1 << 30);
      ASSERT_NE(file, nullptr);
    }
    TBoundStream bound(*file, *ParseFileCheck(std::to_string(body.size()), Sha256Hex(body)));
    bound.Earlier().Write(earlier.data(), earlier.size());
    for (std::size_t at = 0; at < sent.size(); at += c.piece)
      bound.Write(sent.data() + at, std::min(c.piece, sent.size() - at));
    // The hash gets blocks as the file writes them, so Matches is asked only after the last,
    // partial block has been written too.
    file->Drain();
    EXPECT_EQ(bound.Matches(), c.flipped == std::string::npos);
    file->Close();
    // The file holds what was sent, changed byte included: a mismatch is reported and not
    // repaired.
    EXPECT_TRUE(test_support::ReadFile(path) == earlier + sent);
  }
}

// A download cut off and continued in a later run from the saved hashing state; and bytes the
// file still holds, never written, count as not hashed rather than as hashed.
TEST(BoundStream, OverAFileOnlyWrittenBytesAreHashed) {
  constexpr std::size_t kBlock = TDirectWriter::kBlock;
  std::string body(kBlock + 5000000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7) >> 3);
  const TFileCheck check = *ParseFileCheck(std::to_string(body.size()), Sha256Hex(body));
  test_support::TempDir dir;
  const std::string path = dir / "body.bin";
  // One whole block and a part of the next, so the saved state has to cover bytes that only Drain
  // makes the file write.
  const std::size_t cut = kBlock + 123457;
  std::string state;
  {
    TPosixWorkFile file(path);
    TBoundStream bound(file, check);
    for (std::size_t at = 0; at < cut; at += 16384)
      bound.Write(body.data() + at, std::min<std::size_t>(16384, cut - at));
    // Some of the bytes are still waiting in the file and are not hashed yet; a state saved now
    // would fall short of `cut`, so it is refused.
    EXPECT_THROW(bound.SavedState(), std::runtime_error) << "before the file wrote its bytes";
  }
  {
    TPosixWorkFile file(path);  // a fresh file: the bound stream above went first
    TBoundStream bound(file, check);
    for (std::size_t at = 0; at < cut; at += 16384)
      bound.Write(body.data() + at, std::min<std::size_t>(16384, cut - at));
    file.Drain();
    state = bound.SavedState();
  }
  auto file = TPosixWorkFile::Resume(path, 1 << 30);
  ASSERT_NE(file, nullptr);
  TBoundStream bound(*file, check);
  // The state stands in for the first `cut` bytes, which are not given through Earlier here; only
  // the rest of the body follows.
  ASSERT_TRUE(bound.ContinueFrom(state, cut));
  bound.Write(body.data() + cut, body.size() - cut);
  file->Drain();
  EXPECT_TRUE(bound.Matches());
}

// Blocks are hashed in the order of the body: one that starts past what has been given (a
// block before it was never written) is left out, and so is everything after the gap.
TEST(BackgroundSha256, SharedBlocksAfterAGapAreLeftOut) {
  constexpr std::size_t kBlock = TDirectWriter::kBlock;
  std::string body(3 * kBlock, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 11) >> 3);
  // Copies one block of the body into a buffer from the writer's pool and hands it over in shared
  // form, as the hash takes it.
  const auto block = [&](std::size_t index) {
    TAlignedBlock taken = TDirectWriter::Take();
    std::memcpy(taken.data.get(), body.data() + index * kBlock, kBlock);
    taken.size = kBlock;
    return TDirectWriter::Share(std::move(taken));
  };
  TBackgroundSha256 hash;
  hash.Update(body.data(), 100);  // the body's first bytes, hashed at once
  // This block overlaps the 100 bytes already given. They are not hashed twice: the count
  // afterwards is kBlock and not kBlock + 100.
  hash.Share(block(0), 0);
  hash.Share(block(2), 2 * kBlock);  // block 1 never came
  EXPECT_EQ(hash.Given(), kBlock);
  hash.Share(block(1), kBlock);  // late: the body's order is what counts
  hash.Share(block(2), 2 * kBlock);
  EXPECT_EQ(hash.Given(), 3 * kBlock);
  EXPECT_EQ(ToHex(hash.Final()), Sha256Hex(body));
  // Its offset is exactly where the body ended, so there is no gap; it is left out only because
  // Final has been called.
  hash.Share(block(0), 3 * kBlock);  // after the end of the hashing: not taken
  EXPECT_EQ(hash.Given(), 3 * kBlock);
}

// A state saved after any number of bytes, by the background hasher, goes on in a fresh
// hasher of another run to the digest of the whole.
TEST(Sha256, SavedStateGoesOnToTheSameDigest) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::string body(3 * kBlock + 100, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 37) >> 5);
  // SHA-256 works on blocks of 64 bytes, so 63, 64 and 65 leave a nearly full, an empty and a
  // barely begun block in the state; 0 saves a hasher that was given nothing.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                std::size_t{65}, kBlock + 7, 3 * kBlock}) {
    SCOPED_TRACE("cut after " + std::to_string(cut));
    TBackgroundSha256 first;
    for (std::size_t at = 0; at < cut; at += 50000)
      first.Update(body.data() + at, std::min<std::size_t>(50000, cut - at));
    const std::string state = first.SavedState();
    // The state comes from the background hasher and is restored into the plain one, so both must
    // share one format.
    auto second = TSha256::Restore(state, cut);
    ASSERT_TRUE(second.has_value());
    second->Update(body.data() + cut, body.size() - cut);
    EXPECT_EQ(ToHex(second->Final()), Sha256Hex(body));
  }
}

TEST(Sha256, OnlyAStateForTheGivenCountIsRestored) {
  TSha256 hash;
  hash.Update("abcdefghij", 10);
  const std::string state = hash.SavedState();
  std::string upper = state;
  upper[0] = 'A';
  std::string pendingTooLong = state;
  // The two digits replaced are hexadecimal, so "40" is 64. A full block is hashed at once, which
  // leaves at most 63 bytes pending.
  pendingTooLong.replace(80, 2, "40");  // 64 pending bytes cannot be
  const struct {
    const char* what;
    std::string state;
    std::uint64_t count;
    bool restored;
  } cases[] = {
      {"as saved", state, 10, true},
      {"another count", state, 11, false},
      {"cut short", state.substr(0, state.size() - 2), 10, false},
      {"one digit more", state + "0", 10, false},
      {"upper-case digits", upper, 10, false},
      {"a pending count beyond a block", pendingTooLong, 10, false},
      {"empty", "", 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TSha256::Restore(c.state, c.count).has_value(), c.restored) << c.what;
}

TEST(BoundStream, WriteFailureOfTheFileIsNotCounted) {
  class FailingStream : public TStream {
   public:
    void Write(const char*, std::size_t) override { throw std::runtime_error("disk full"); }
  } failing;
  TBoundStream bound(failing, *ParseFileCheck("3", Sha256Hex("abc")));
  // "abc" has exactly the promised size and digest, so the exception can only be the file's own,
  // and a stream that counted or hashed before the file took the bytes would wrongly match.
  EXPECT_THROW(bound.Write("abc", 3), std::runtime_error);
  EXPECT_EQ(bound.Count(), 0u);
  EXPECT_FALSE(bound.Matches());
}

TEST(BoundStream, HugePromiseDoesNotOverflow) {
  test_support::StringStream file;
  // One more than this size does not fit in an int64_t, so a limit computed as size plus one in
  // that type would overflow and could stop the first write.
  TFileCheck check{std::numeric_limits<std::int64_t>::max(), {}};
  TBoundStream bound(file, check);
  bound.Write("abc", 3);
  EXPECT_EQ(bound.Count(), 3u);
  EXPECT_FALSE(bound.Matches());
  // A negative size is refused when the stream is built. ParseFileSize gives no such value, so
  // only a check put together by hand can carry one.
  EXPECT_THROW(TBoundStream(file, TFileCheck{-1, {}}), std::invalid_argument);
}

}  // namespace
