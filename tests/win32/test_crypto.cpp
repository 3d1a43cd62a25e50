// SHA-256 on CNG and minisign's primitives on libgcrypt under Wine, against known digests
// and against signatures that the minisign program made on the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Base64.h"
#include "platform/win32/crypto/CngSha256.h"
#include "platform/win32/crypto/Gcrypt.h"
#include "platform/win32/system/Utf16.h"
#include "support/EntropyGatherings.h"
#include "support/Files.h"

namespace {

using win32::Blake2b512;
using win32::Ed25519Verifies;
using win32::TCngSha256;
using win32_test::ReadWholeFile;

// Each byte becomes two lowercase digits, high half first: 0x0a gives "0a". The expected digests
// are in lowercase too, so the tests can compare the texts directly.
std::string Hex(const void* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    // The byte must be read as unsigned: where char is signed, 0xba would be negative and the
    // shifted value would index before the table.
    const auto byte = static_cast<const unsigned char*>(data)[i];
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

// Hashes the whole text with a single Update, which makes it the reference for the test that feeds
// the same text in pieces.
std::string Sha256Hex(const std::string& text) {
  TCngSha256 hash;
  hash.Update(text.data(), text.size());
  const auto digest = hash.Final();
  return Hex(digest.data(), digest.size());
}

TEST(Sha256, MatchesTheStandardsVectors) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // Only the first 20 characters go into the trace, or a failure would print the text of a
    // million letters.
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(Sha256Hex(c.text), c.digest);
  }
}

TEST(Sha256, HashesPieceByPieceAndStartsOverAfterFinal) {
  const std::string text = "自动升级 " + std::string(100000, 'x');
  // One byte at a time, a size that does not divide SHA-256's 64-byte block, and one that is a
  // multiple of it. The text's length is no multiple of 7 or 4096, so the last piece is shorter
  // and std::min keeps it within the text.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    SCOPED_TRACE(piece);
    TCngSha256 hash;
    for (std::size_t at = 0; at < text.size(); at += piece)
      hash.Update(text.data() + at, std::min(piece, text.size() - at));
    // The count has to be read before Final, which sets it back to 0.
    EXPECT_EQ(hash.Hashed(), text.size());
    const auto digest = hash.Final();
    EXPECT_EQ(Hex(digest.data(), digest.size()), Sha256Hex(text));
    EXPECT_EQ(hash.Hashed(), 0u);
    // A second Final with no Update between must give the digest of empty text; bytes left over
    // from the first hash would show here.
    const auto empty = hash.Final();
    EXPECT_EQ(Hex(empty.data(), empty.size()), Sha256Hex(""));
  }
}

TEST(Blake2b512, MatchesTheReferenceVectors) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"",
       "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
       "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce"},
      {"abc",
       "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
       "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The digest comes back as raw bytes in a string, the form in which Ed25519Verifies takes its
    // message below.
    const std::string digest = Blake2b512(c.text);
    EXPECT_EQ(Hex(digest.data(), digest.size()), c.digest);
  }
}

// The parts of a minisign key and signature, as the minisign program wrote them.
struct TMinisignFiles {
  std::array<std::uint8_t, 32> key{};
  std::array<std::uint8_t, 8> keyId{};
  // "ED" when the signature covers the message's BLAKE2b-512 hash, "Ed" when it covers the message
  // itself.
  std::string algorithm;
  std::array<std::uint8_t, 8> signatureKeyId{};
  // R in the first 32 bytes, S in the last 32.
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;
  // Made over the 64 signature bytes followed by the trusted comment, see SignedComment.
  std::array<std::uint8_t, 64> globalSignature{};
  std::string message;
};

// A newline ends a line and is dropped, so "a\nb" and "a\nb\n" both give two lines, and empty text
// gives none. A carriage return would stay in its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string Fixture(const std::string& name) {
  const auto text = ReadWholeFile(Utf8ToUtf16(MINISIGN_FIXTURES_DIR "\\" + name));
  if (!text) throw std::runtime_error("no fixture " + name);
  return *text;
}

// N comes from the target array. The copy checks no bounds, so the caller must know that `from` +
// N bytes are there.
template <std::size_t N>
void Take(const std::vector<std::uint8_t>& bytes, std::size_t from,
          std::array<std::uint8_t, N>& to) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), N, to.begin());
}

TMinisignFiles ReadSigned(const std::string& keyFile, const std::string& messageFile) {
  TMinisignFiles f;
  const auto key = DecodeBase64(Lines(Fixture(keyFile)).at(1));
  const std::vector<std::string> sig = Lines(Fixture(messageFile + ".minisig"));
  const auto signature = DecodeBase64(sig.at(1));
  const auto global = DecodeBase64(sig.at(3));
  // These exact sizes are what the Take calls below rely on.
  if (!key || key->size() != 42 || !signature || signature->size() != 74 || !global ||
      global->size() != 64)
    throw std::runtime_error("malformed fixture for " + messageFile);
  Take(*key, 2, f.keyId);
  Take(*key, 10, f.key);
  f.algorithm = std::string(signature->begin(), signature->begin() + 2);
  Take(*signature, 2, f.signatureKeyId);
  Take(*signature, 10, f.signature);
  // The prefix is not part of what was signed; left in, it would make the global signature fail.
  f.trustedComment = sig.at(2).substr(std::string("trusted comment: ").size());
  Take(*global, 0, f.globalSignature);
  f.message = Fixture(messageFile);
  return f;
}

std::string SignedComment(const TMinisignFiles& f) {
  return std::string(f.signature.begin(), f.signature.end()) + f.trustedComment;
}

TEST(Ed25519, VerifiesWhatTheMinisignProgramSigned) {
  const TMinisignFiles prehashed = ReadSigned("key.pub", "list.ini");
  const TMinisignFiles pure = ReadSigned("key.pub", "pure.ini");
  // The two checks guard the fixtures: each file must be of its own kind, since below one message
  // is hashed first and the other passed as it is.
  ASSERT_EQ(prehashed.algorithm, "ED");
  ASSERT_EQ(pure.algorithm, "Ed");
  EXPECT_EQ(prehashed.signatureKeyId, prehashed.keyId);

  EXPECT_TRUE(Ed25519Verifies(prehashed.key, prehashed.signature, Blake2b512(prehashed.message)));
  EXPECT_TRUE(Ed25519Verifies(pure.key, pure.signature, pure.message));
  EXPECT_TRUE(Ed25519Verifies(prehashed.key, prehashed.globalSignature, SignedComment(prehashed)));
  EXPECT_TRUE(Ed25519Verifies(pure.key, pure.globalSignature, SignedComment(pure)));
}

// Each case departs from a combination that the test above accepts, so a refusal comes from that
// one change.
TEST(Ed25519, RefusesEveryChangeToKeyMessageOrSignature) {
  const TMinisignFiles f = ReadSigned("key.pub", "list.ini");
  const TMinisignFiles other = ReadSigned("other.pub", "list.ini");
  const std::string digest = Blake2b512(f.message);
  std::string changedMessage = f.message;
  changedMessage.back() ^= 1;
  auto flipped = f.signature;
  // Byte 5 lies in R; byte 40, changed below, lies in S.
  flipped[5] ^= 0x20;
  auto flippedS = f.signature;
  flippedS[40] ^= 1;
  // S + L: the same point equation holds, but RFC 8032 refuses S outside [0, L).
  auto plusOrder = f.signature;
  const std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                  0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                  0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  // Adds L to S byte by byte, lowest byte first, as both are little-endian. With 0x20 in S's first
  // byte, 0x20 + 0xed = 0x10d stores 0x0d and carries 1. No carry is left at the end: S is below
  // L, so the sum stays under 2^254.
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    const unsigned sum = plusOrder[32 + i] + order[i] + carry;
    plusOrder[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  std::array<std::uint8_t, 32> notAPoint{};
  notAPoint.fill(0xff);
  const struct {
    const char* what;
    std::array<std::uint8_t, 32> key;
    std::array<std::uint8_t, 64> signature;
    std::string message;
  } cases[] = {
      {"the message itself, not its hash", f.key, f.signature, f.message},
      {"a changed message", f.key, f.signature, Blake2b512(changedMessage)},
      {"another key", other.key, f.signature, digest},
      {"a changed R", f.key, flipped, digest},
      {"a changed S", f.key, flippedS, digest},
      {"S plus the group order", f.key, plusOrder, digest},
      {"a key that is no point", notAPoint, f.signature, digest},
      {"the global signature over the message", f.key, f.globalSignature, digest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Ed25519Verifies(c.key, c.signature, c.message));
  }
  // The last byte belongs to the trusted comment, so this shows that the comment is protected as
  // well as the signature before it.
  std::string changedComment = SignedComment(f);
  changedComment.back() ^= 1;
  EXPECT_FALSE(Ed25519Verifies(f.key, f.globalSignature, changedComment));
}

// A check of a signature needs no randomness, so it leaves libgcrypt's generator alone: the
// updater must not crash the Wine server of a user's prefix (see EntropyGatherings.h).
TEST(Ed25519, CheckingASignatureGathersNoEntropy) {
  const TMinisignFiles f = ReadSigned("key.pub", "list.ini");
  // Both checks must succeed first, or a count of zero could merely mean that the verification
  // stopped early.
  ASSERT_TRUE(Ed25519Verifies(f.key, f.signature, Blake2b512(f.message)));
  ASSERT_TRUE(Ed25519Verifies(f.key, f.globalSignature, SignedComment(f)));
  EXPECT_EQ(win32_test::EntropyGatherings(), 0u);
}

}  // namespace
