/*
 * Parses minisign keys and signature files and checks a message against them. Text is split into
 * lines, decoded from base64 to an exact length, and then cut at fixed offsets into algorithm, key
 * id and payload. Verify takes the parsed structures and reports the first check that fails: key
 * id, message signature, then trusted comment. Parse functions write to their output only after
 * every check has passed, so a failed parse leaves it as it was.
 */
#include "trust/Minisign.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/Base64.h"
#include "trust/SignatureMath.h"

namespace minisign {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kAlgorithmSize = 2;
constexpr std::size_t kKeyIdSize = 8;
// 2 + 8 + 32 = 42 bytes; a signature below has 2 + 8 + 64 = 74. The error texts repeat these sums.
constexpr std::size_t kPublicKeySize = kAlgorithmSize + kKeyIdSize + 32;
constexpr std::size_t kSignatureSize = kAlgorithmSize + kKeyIdSize + 64;

TResult Fail(TError error, std::string reason) {
  return {error, std::move(reason)};
}

TResult Malformed(std::string reason) {
  return Fail(TError::Malformed, std::move(reason));
}

// Splits at '\n', dropping one '\r' before each break. A break at the very end ends the last
// line rather than starting an empty one; a line without a break keeps any '\r' it has.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b", while
  // "a\n\n" gives "a" and an empty line, so a blank line after a signature file makes it five
  // lines and is refused.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The decoded bytes of `text` when they are exactly `size` long.
std::optional<std::vector<std::uint8_t>> DecodeExactly(std::string_view text, std::size_t size) {
  auto bytes = DecodeBase64(text);
  // The exact length is what lets AlgorithmIs and CopyOut index the bytes without checks of their
  // own.
  if (!bytes || bytes->size() != size) return std::nullopt;
  return bytes;
}

// The target's size sets how much is copied, and `bytes` must hold from + N bytes: a 32-byte key
// copied from offset 10 ends with byte 41, the last of 42.
template <std::size_t N>
void CopyOut(const std::vector<std::uint8_t>& bytes, std::size_t from,
             std::array<std::uint8_t, N>& to) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), N, to.begin());
}

bool AlgorithmIs(const std::vector<std::uint8_t>& bytes, std::string_view name) {
  return bytes[0] == static_cast<std::uint8_t>(name[0]) &&
         bytes[1] == static_cast<std::uint8_t>(name[1]);
}

// A comment line may hold anything but the line breaks that would split it, and a NUL.
bool HasControlBreak(std::string_view text) {
  // The length 3 is given because the NUL would otherwise end the literal. SplitLines has removed
  // the line feeds and one CR before each, so "x\r\r\n" still arrives here with a CR.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

TResult ParseKeyLine(std::string_view line, TPublicKey& key) {
  const auto bytes = DecodeExactly(line, kPublicKeySize);
  if (!bytes) return Malformed("public key is not base64 of 42 bytes");
  if (!AlgorithmIs(*bytes, "Ed")) return Malformed("public key is not an Ed25519 key");
  CopyOut(*bytes, kAlgorithmSize, key.keyId);
  CopyOut(*bytes, kAlgorithmSize + kKeyIdSize, key.key);
  return {};
}

}  // namespace

TResult ParsePublicKey(std::string_view text, TPublicKey& key) {
  const std::vector<std::string_view> lines = SplitLines(text);
  // Empty text gives no lines at all and falls through to the error at the end.
  if (lines.size() == 1) return ParseKeyLine(lines[0], key);
  if (lines.size() == 2 && lines[0].starts_with(kUntrustedPrefix))
    return ParseKeyLine(lines[1], key);
  return Malformed("public key is neither one base64 line nor an untrusted comment and one");
}

TResult ParseSignature(std::string_view text, TSignature& signature) {
  const std::vector<std::string_view> lines = SplitLines(text);
  if (lines.size() != 4) return Malformed("signature file does not have exactly four lines");
  if (!lines[0].starts_with(kUntrustedPrefix))
    return Malformed("signature file does not start with \"untrusted comment:\"");
  const auto bytes = DecodeExactly(lines[1], kSignatureSize);
  if (!bytes) return Malformed("signature is not base64 of 74 bytes");
  if (!AlgorithmIs(*bytes, "Ed") && !AlgorithmIs(*bytes, "ED"))
    return Malformed("signature algorithm is neither \"Ed\" nor \"ED\"");
  if (!lines[2].starts_with(kTrustedPrefix))
    return Malformed("third line does not start with \"trusted comment: \"");
  const std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  if (HasControlBreak(comment)) return Malformed("trusted comment holds a CR or a NUL");
  const auto global = DecodeExactly(lines[3], 64);
  if (!global) return Malformed("global signature is not base64 of 64 bytes");

  signature.prehashed = AlgorithmIs(*bytes, "ED");
  CopyOut(*bytes, kAlgorithmSize, signature.keyId);
  CopyOut(*bytes, kAlgorithmSize + kKeyIdSize, signature.signature);
  signature.trustedComment = std::string(comment);
  CopyOut(*global, 0, signature.globalSignature);
  return {};
}

TResult Verify(const TPublicKey& key, const TSignature& signature, std::string_view message) {
  if (key.keyId != signature.keyId) return Fail(TError::KeyIdMismatch, "signed by another key");
  // The digest is kept in a local because the verifier is given a view of it, which must stay
  // valid during the call. For a pure signature it stays empty and the message itself is checked.
  const std::string digest = signature.prehashed ? Blake2b512(message) : std::string();
  if (!Ed25519Verifies(key.key, signature.signature, signature.prehashed ? digest : message))
    return Fail(TError::SignatureMismatch, "signature does not match the data");
  // Checked last, so a mismatch reported here means that the message signature did hold.
  if (!CommentVouched(key, signature))
    return Fail(TError::TrustedCommentMismatch, "signature does not match the trusted comment");
  return {};
}

bool CommentVouched(const TPublicKey& key, const TSignature& signature) {
  // The global signature covers the 64 raw signature bytes followed by the comment text, which
  // ties a comment to one signature. Key ids are not compared here; Verify does that before
  // calling.
  std::string signedComment(signature.signature.begin(), signature.signature.end());
  signedComment += signature.trustedComment;
  return Ed25519Verifies(key.key, signature.globalSignature, signedComment);
}

std::string KeyIdText(const TKeyId& id) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  // minisign reads the id as a little-endian number and shows that number.
  for (auto b = id.rbegin(); b != id.rend(); ++b) {
    // High digit first within each byte, though the bytes run backwards: 01 02 00 00 00 00 00 0A
    // becomes "0A00000000000201".
    text += kHex[*b >> 4];
    text += kHex[*b & 15];
  }
  return text;
}

TResult Verify(std::string_view publicKeyText, std::string_view signatureText,
               std::string_view message) {
  TPublicKey key;
  // The key is parsed first, so when both texts are malformed the key is the one reported.
  if (TResult r = ParsePublicKey(publicKeyText, key); !r.Ok()) return r;
  TSignature signature;
  if (TResult r = ParseSignature(signatureText, signature); !r.Ok()) return r;
  return Verify(key, signature, message);
}

const char* ErrorName(TError error) {
  switch (error) {
    case TError::None:
      return "no error";
    case TError::Malformed:
      return "malformed";
    case TError::KeyIdMismatch:
      return "key id mismatch";
    case TError::SignatureMismatch:
      return "signature mismatch";
    case TError::TrustedCommentMismatch:
      return "trusted comment mismatch";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // when a new enumerator is not handled.
  return "unknown error";
}

}  // namespace minisign
