#pragma once
// Verification of minisign signatures: the public key line, the four-line signature file, and
// the check of a message against both, with the pure ("Ed") and the prehashed ("ED") algorithm.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace minisign {

using TKeyId = std::array<std::uint8_t, 8>;

struct TPublicKey {
  TKeyId keyId{};
  std::array<std::uint8_t, 32> key{};
};

struct TSignature {
  bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the message
  TKeyId keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;                      // the text after "trusted comment: "
  std::array<std::uint8_t, 64> globalSignature{};  // over signature || trustedComment
};

enum class TError {
  None,
  Malformed,
  KeyIdMismatch,
  SignatureMismatch,
  TrustedCommentMismatch,
};

// The outcome of a parse or a check; `reason` says what was wrong, for the log.
struct TResult {
  TError error = TError::None;
  std::string reason;
  bool Ok() const { return error == TError::None; }
};

// Reads the base64 line that starts "RW", alone or as the second line after an
// "untrusted comment:" line. A trailing line break and CRLF line ends are accepted.
TResult ParsePublicKey(std::string_view text, TPublicKey& key);
// Reads a signature file: "untrusted comment: ...", the signature in base64, "trusted comment:
// ...", and the global signature in base64, with nothing else but an optional last line break.
TResult ParseSignature(std::string_view text, TSignature& signature);
// Checks the key id, the signature over the message and the global signature.
TResult Verify(const TPublicKey& key, const TSignature& signature, std::string_view message);
// Parses both texts and verifies the message: the whole check in one call.
TResult Verify(std::string_view publicKeyText, std::string_view signatureText,
               std::string_view message);

// The global signature vouches for the trusted comment, whether or not the message matches.
bool CommentVouched(const TPublicKey& key, const TSignature& signature);
// A key id as minisign shows it: 16 hex digits, "E5C1D4E6C0E1B1A2".
std::string KeyIdText(const TKeyId& id);

// "key id mismatch" and the like, for messages and test names.
const char* ErrorName(TError error);

}  // namespace minisign
