/*
 * Checks the verification of minisign signatures, the parsing of signatures and public keys, and
 * the Base64 decoding, all against keys and signatures made on the spot. The main table pairs a
 * function that alters or replaces a good signature with the error expected; its test signs kList,
 * hands the parts to that function and verifies the result with the first signer's key. The errors
 * tell apart a broken form, a foreign key id, a signature that does not fit the list, and a
 * trusted comment that does not fit its global signature. Rows that change signed parts seal them
 * again where only one of these checks is meant to fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Base64.h"
#include "support/MinisignSigner.h"
#include "trust/Minisign.h"

namespace {

using minisign::TError;
using test_support::Bytes;
using test_support::BytesOf;
using test_support::MinisignSigner;
using test_support::SignatureParts;

// The message that the signatures in the table are verified against, whatever a row signed
// instead.
const std::string kList = "[INFO]\nVERSION=2.0\n\n[UPDATEFILE]\nFILE1=http://h/a.dll\n";

// Works on a copy, so the caller's bytes stay as they were. It flips the lowest bit of the byte at
// `index`, which is a byte position, and at() throws if that lies past the end.
Bytes FlipBit(Bytes bytes, std::size_t index) {
  bytes.at(index) ^= 0x01;
  return bytes;
}

// Lines count from zero, and the line break after the replaced line is kept. The line has to exist
// and end in '\n', or the searches run off the text.
std::string ReplaceLine(const std::string& text, int line, const std::string& with) {
  std::size_t start = 0;
  for (int i = 0; i < line; ++i) start = text.find('\n', start) + 1;
  const std::size_t end = text.find('\n', start);
  return text.substr(0, start) + with + text.substr(end);
}

// One change to a signature of kList, made by the key the verifier trusts unless stated.
struct SignatureCase {
  const char* name;
  bool prehashed;
  // Gets the signer as well as the parts, so that a row can seal a changed comment again or sign
  // something else with the same key.
  std::function<std::string(const MinisignSigner&, SignatureParts)> make;
  TError expected;
};

std::string Plain(const MinisignSigner&, SignatureParts parts) {
  return parts.Text();
}

const SignatureCase kSignatureCases[] = {
    {"pure", false, Plain, TError::None},
    {"prehashed", true, Plain, TError::None},
    {"crlf", true, [](auto&, SignatureParts p) { return p.Text("\r\n"); }, TError::None},
    {"no final line break", true,
     [](auto&, SignatureParts p) {
       std::string t = p.Text();
       t.pop_back();
       return t;
     },
     TError::None},
    {"empty trusted comment", true,
     [](const MinisignSigner& s, SignatureParts p) {
       p.trustedComment.clear();
       // The global signature covers the trusted comment, so the emptied one has to be sealed
       // again or the row would end in TrustedCommentMismatch.
       s.Reseal(p);
       return p.Text();
     },
     TError::None},
    {"empty line after the end", true, [](auto&, SignatureParts p) { return p.Text() + "\n"; },
     TError::Malformed},
    {"second line break kind mixed in", true,
     [](auto&, SignatureParts p) { return p.Text() + "\r\n"; }, TError::Malformed},
    {"three lines", true,
     [](auto&, SignatureParts p) {
       const std::string t = p.Text();
       // Searching from size - 2 skips the final line break and finds the one before it; cutting
       // just after that drops the last line whole.
       return t.substr(0, t.rfind('\n', t.size() - 2) + 1);
     },
     TError::Malformed},
    {"five lines", true, [](auto&, SignatureParts p) { return p.Text() + "extra\n"; },
     TError::Malformed},
    {"no untrusted comment prefix", true,
     [](auto&, SignatureParts p) {
       p.untrustedComment = "comment: x";
       return p.Text();
     },
     TError::Malformed},
    {"trusted comment prefix without its blank", true,
     [](auto&, SignatureParts p) {
       return ReplaceLine(p.Text(), 2, "trusted comment:" + p.trustedComment);
     },
     TError::Malformed},
    {"bad base64 character", true,
     [](auto&, SignatureParts p) {
       std::string t = p.Text();
       // Five past the first line break is the fifth character of the signature line.
       t[t.find('\n') + 5] = '*';
       return t;
     },
     TError::Malformed},
    {"blank after the signature", true,
     [](auto&, SignatureParts p) {
       std::string t = p.Text();
       // The inner find gives the end of the first line, the outer one the end of the second, so
       // the blank lands just before the break of the signature line.
       return t.insert(t.find('\n', t.find('\n') + 1), " ");
     },
     TError::Malformed},
    {"padding dropped", true,
     [](auto&, SignatureParts p) {
       std::string t = p.Text();
       // The character before the second line break is the only '=' of the line: 74 bytes are 24
       // groups of three and two bytes over.
       return t.erase(t.find('\n', t.find('\n') + 1) - 1, 1);
     },
     TError::Malformed},
    {"spare bits of the signature set", true,
     [](auto&, SignatureParts p) {
       // 74 bytes leave two unused bits in the last character before the '='.
       static const std::string kAlphabet =
           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
       std::string t = p.Text();
       char& last = t[t.find('\n', t.find('\n') + 1) - 2];
       // The two spare bits are zero in the proper form, so the index is a multiple of four and
       // the xor adds one: 'A' (0) becomes 'B' (1). A lenient decoder would return the same 74
       // bytes, so only the strict check can refuse this.
       last = kAlphabet[kAlphabet.find(last) ^ 1];
       return t;
     },
     TError::Malformed},
    {"signature one byte short", true,
     [](auto&, SignatureParts p) {
       p.signature.pop_back();
       return p.Text();
     },
     TError::Malformed},
    {"global signature one byte long", true,
     [](auto&, SignatureParts p) {
       p.globalSignature.push_back(0);
       return p.Text();
     },
     TError::Malformed},
    {"unknown algorithm", true,
     [](auto&, SignatureParts p) {
       p.algorithm = BytesOf("Eb");
       return p.Text();
     },
     TError::Malformed},
    {"NUL in the trusted comment", true,
     [](const MinisignSigner& s, SignatureParts p) {
       // The explicit length 3 keeps the NUL, where a plain literal would end at "a". The comment
       // is sealed again, so the NUL alone is the reason to refuse it.
       p.trustedComment = std::string("a\0b", 3);
       s.Reseal(p);
       return p.Text();
     },
     TError::Malformed},
    {"other key id", true,
     [](auto&, SignatureParts p) {
       // Byte 7 is the last of the eight in the id. Neither signature covers the id, so comparing
       // the ids is the only check that can catch this.
       p.keyId = FlipBit(p.keyId, 7);
       return p.Text();
     },
     TError::KeyIdMismatch},
    {"another key with another id", true,
     [](auto&, SignatureParts) { return MinisignSigner().Sign(kList, true).Text(); },
     TError::KeyIdMismatch},
    {"another key with the same id", true,
     [](const MinisignSigner& s, SignatureParts) {
       MinisignSigner other;
       // With the id copied, the comparison of ids passes and the result rests on the signature
       // itself.
       other.SetKeyId(s.KeyId());
       return other.Sign(kList, true).Text();
     },
     TError::SignatureMismatch},
    {"signature bit flipped, comment sealed again", false,
     [](const MinisignSigner& s, SignatureParts p) {
       p.signature = FlipBit(p.signature, 10);
       // Sealing again makes the global signature fit the damaged one, which leaves the signature
       // of the list as the only thing that fails.
       s.Reseal(p);
       return p.Text();
     },
     TError::SignatureMismatch},
    {"pure relabelled as prehashed", false,
     [](auto&, SignatureParts p) {
       // "Ed" signs the message itself and "ED" its hash, so the changed label makes the verifier
       // check the same signature against different bytes.
       p.algorithm = BytesOf("ED");
       return p.Text();
     },
     TError::SignatureMismatch},
    {"prehashed relabelled as pure", true,
     [](auto&, SignatureParts p) {
       p.algorithm = BytesOf("Ed");
       return p.Text();
     },
     TError::SignatureMismatch},
    {"signature of an older list", true,
     [](const MinisignSigner& s, SignatureParts) {
       // A good signature by the right key, but over another text: it must not carry over to
       // kList.
       return s.Sign("[INFO]\nVERSION=1.0\n", true).Text();
     },
     TError::SignatureMismatch},
    {"trusted comment altered", true,
     [](auto&, SignatureParts p) {
       // Not sealed again on purpose: the signature of the list still holds and only the global
       // one fails.
       p.trustedComment += "x";
       return p.Text();
     },
     TError::TrustedCommentMismatch},
    {"global signature bit flipped", true,
     [](auto&, SignatureParts p) {
       p.globalSignature = FlipBit(p.globalSignature, 63);
       return p.Text();
     },
     TError::TrustedCommentMismatch},
    {"global signature of another signature", true,
     [](const MinisignSigner& s, SignatureParts p) {
       // Made by the same key over the same trusted comment, so this shows that the global
       // signature is bound to the signature bytes beside it and not to the comment alone.
       p.globalSignature = s.Sign("other", true, p.trustedComment).globalSignature;
       return p.Text();
     },
     TError::TrustedCommentMismatch},
};

TEST(Minisign, SignatureTable) {
  const MinisignSigner signer;
  const std::string key = signer.PublicKeyLine();
  for (const SignatureCase& c : kSignatureCases) {
    SCOPED_TRACE(c.name);
    const std::string signature = c.make(signer, signer.Sign(kList, c.prehashed));
    const minisign::TResult result = minisign::Verify(key, signature, kList);
    // Comparing names instead of enum values makes a failed row say which error came back.
    EXPECT_EQ(minisign::ErrorName(result.error), std::string(minisign::ErrorName(c.expected)))
        << result.reason;
    EXPECT_EQ(result.reason.empty(), c.expected == TError::None);
  }
}

TEST(Minisign, AnyChangedBitOfTheMessageFails) {
  const MinisignSigner signer;
  const std::string key = signer.PublicKeyLine();
  for (const bool prehashed : {false, true}) {
    const std::string signature = signer.Sign(kList, prehashed).Text();
    // The unaltered list has to verify first, or the mismatches below would prove nothing.
    ASSERT_TRUE(minisign::Verify(key, signature, kList).Ok());
    for (std::size_t i = 0; i < kList.size(); ++i) {
      std::string altered = kList;
      // Flips one bit in each byte, so every position of the list is tried, though not every bit.
      altered[i] ^= 0x20;
      EXPECT_EQ(minisign::Verify(key, signature, altered).error, TError::SignatureMismatch)
          << "byte " << i << (prehashed ? " prehashed" : " pure");
    }
    EXPECT_EQ(minisign::Verify(key, signature, kList + "\n").error, TError::SignatureMismatch);
    EXPECT_EQ(minisign::Verify(key, signature, "").error, TError::SignatureMismatch);
  }
}

TEST(Minisign, ParsedFieldsAreTheSignedOnes) {
  const MinisignSigner signer;
  // The tab shows that the trusted comment is returned whole, without its prefix and without being
  // split into fields.
  const SignatureParts parts = signer.Sign(kList, true, "timestamp:1\tfile:x");
  minisign::TSignature parsed;
  ASSERT_TRUE(minisign::ParseSignature(parts.Text(), parsed).Ok());
  EXPECT_TRUE(parsed.prehashed);
  EXPECT_EQ(Bytes(parsed.keyId.begin(), parsed.keyId.end()), signer.KeyId());
  EXPECT_EQ(Bytes(parsed.signature.begin(), parsed.signature.end()), parts.signature);
  EXPECT_EQ(parsed.trustedComment, "timestamp:1\tfile:x");
  minisign::TPublicKey key;
  ASSERT_TRUE(minisign::ParsePublicKey(signer.PublicKeyLine(), key).Ok());
  EXPECT_EQ(Bytes(key.keyId.begin(), key.keyId.end()), signer.KeyId());
}

TEST(Minisign, PublicKeyTable) {
  const MinisignSigner signer;
  const std::string line = signer.PublicKeyLine();
  // The decoded key starts with a two-byte algorithm, then the id and the key itself, 42 bytes in
  // all. That is a multiple of three, so the line has no padding of its own, and "====" after it
  // is surplus.
  const Bytes raw = *DecodeBase64(line);
  auto encoded = [](Bytes b) { return test_support::EncodeBase64(b); };
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  // Two forms pass: the key line alone, or after a line with the untrusted comment prefix, in both
  // cases with at most one line break at the end.
  const Case cases[] = {
      {"line alone", line, true},
      {"line and break", line + "\n", true},
      {"file form", "untrusted comment: minisign public key 1\n" + line + "\n", true},
      {"file form crlf", "untrusted comment: x\r\n" + line + "\r\n", true},
      {"file form without final break", "untrusted comment: x\n" + line, true},
      {"empty", "", false},
      {"blank before", " " + line, false},
      {"blank after", line + " ", false},
      {"two breaks after", line + "\n\n", false},
      {"comment without its prefix", "comment: x\n" + line + "\n", false},
      {"three lines", "untrusted comment: x\n" + line + "\nmore\n", false},
      {"key first, comment second", line + "\nuntrusted comment: x\n", false},
      {"one byte short", encoded(Bytes(raw.begin(), raw.end() - 1)), false},
      {"one byte long", encoded(test_support::Concat({raw, Bytes{0}})), false},
      {"other algorithm",
       encoded(test_support::Concat({BytesOf("Ec"), Bytes(raw.begin() + 2, raw.end())})), false},
      {"padding after a full key", line + "====", false},
      {"signature instead of key", signer.Sign(kList, true).Text(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    minisign::TPublicKey key;
    const minisign::TResult result = minisign::ParsePublicKey(c.text, key);
    EXPECT_EQ(result.Ok(), c.ok) << result.reason;
    if (!c.ok) {
      EXPECT_EQ(result.error, TError::Malformed);
    }
  }
}

// Each byte string has a single accepted spelling. "Zg==" is "f" with the four spare bits of 'g'
// (32) at zero; 'h' (33) sets one of them, so "Zh==" is refused although its whole byte is the
// same.
TEST(Base64, DecodesOnlyTheCanonicalForm) {
  struct Case {
    std::string text;
    // nullopt means the text is refused. An empty text is not: it decodes to no bytes.
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", std::string()},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"+/+/", "\xFB\xFF\xBF"},
      {"Zh==", std::nullopt},      // spare bits set
      {"Zm9=", std::nullopt},      // spare bits set
      {"Zg=", std::nullopt},       // length
      {"Zg", std::nullopt},        // padding missing
      {"Zg===", std::nullopt},     // length
      {"Z===", std::nullopt},      // three pad characters
      {"Zg==Zg==", std::nullopt},  // padding inside
      {"Zm9v\n", std::nullopt},
      {"Zm 9", std::nullopt},
      {"Zm-_", std::nullopt},  // URL-safe alphabet
      {"====", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto decoded = DecodeBase64(c.text);
    // Has to be an ASSERT: when a text that should be refused decodes, going on would dereference
    // an empty c.bytes.
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value());
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes);
    }
  }
}

}  // namespace
