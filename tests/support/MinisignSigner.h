#pragma once
// Makes minisign keys and signatures inside the tests, so that each field can be changed on
// its own and signed again: the verifier must then find exactly that change.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/SigningKey.h"

namespace test_support {

// Standard base64 with padding, written out here so that the program's decoder is checked
// against an encoder of its own.
inline std::string EncodeBase64(const Bytes& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? bytes[i + k] : 0);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes BytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The parts of a signature file before they are written out, for tests to alter.
struct SignatureParts {
  std::string untrustedComment = "untrusted comment: signature from a test key";
  Bytes algorithm;  // "Ed" or "ED"
  Bytes keyId;
  Bytes signature;
  std::string trustedComment;
  Bytes globalSignature;

  std::string Text(std::string_view eol = "\n") const {
    std::string text = untrustedComment + std::string(eol);
    text += EncodeBase64(Concat({algorithm, keyId, signature})) + std::string(eol);
    text += "trusted comment: " + trustedComment + std::string(eol);
    text += EncodeBase64(globalSignature) + std::string(eol);
    return text;
  }
};

class MinisignSigner {
 public:
  MinisignSigner() : keyId_(RandomBytes(8)) {}

  const Bytes& KeyId() const { return keyId_; }
  // Lets two keys share an id, as an attacker could make them do.
  void SetKeyId(const Bytes& id) { keyId_ = id; }

  // The "RW..." line.
  std::string PublicKeyLine() const {
    return EncodeBase64(Concat({BytesOf("Ed"), keyId_, key_.PublicKey()}));
  }

  Bytes SignRaw(const Bytes& data) const { return key_.Sign(data); }

  static Bytes Blake2b512(std::string_view message) { return test_support::Blake2b512(message); }

  // Signs the global part again, after a test changed the signature or the trusted comment.
  void Reseal(SignatureParts& parts) const {
    parts.globalSignature = SignRaw(Concat({parts.signature, BytesOf(parts.trustedComment)}));
  }

  SignatureParts Sign(std::string_view message, bool prehashed,
                      std::string trustedComment = "timestamp:1700000000\tfile:list.ini") const {
    SignatureParts parts;
    parts.algorithm = BytesOf(prehashed ? "ED" : "Ed");
    parts.keyId = keyId_;
    parts.signature = SignRaw(prehashed ? Blake2b512(message) : BytesOf(message));
    parts.trustedComment = std::move(trustedComment);
    Reseal(parts);
    return parts;
  }

 private:
  SigningKey key_;
  Bytes keyId_;
};

}  // namespace test_support
