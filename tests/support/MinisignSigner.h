#pragma once
// Makes minisign keys and signatures inside the tests, so that each field can be changed on
// its own and signed again: the verifier must then find exactly that change.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

inline std::string EncodeBase64(const Bytes& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                   static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(size));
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
  MinisignSigner()
      : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free), keyId_(8) {
    if (!key_ || RAND_bytes(keyId_.data(), static_cast<int>(keyId_.size())) != 1)
      throw std::runtime_error("cannot make a test key");
  }

  const Bytes& KeyId() const { return keyId_; }
  // Lets two keys share an id, as an attacker could make them do.
  void SetKeyId(const Bytes& id) { keyId_ = id; }

  // The "RW..." line.
  std::string PublicKeyLine() const {
    Bytes raw(32);
    std::size_t size = raw.size();
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &size) != 1)
      throw std::runtime_error("cannot read the test public key");
    return EncodeBase64(Concat({BytesOf("Ed"), keyId_, raw}));
  }

  Bytes SignRaw(const Bytes& data) const {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    Bytes signature(64);
    std::size_t size = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &size, data.data(), data.size()) != 1)
      throw std::runtime_error("cannot sign with the test key");
    return signature;
  }

  static Bytes Blake2b512(std::string_view message) {
    Bytes digest(64);
    unsigned int size = 0;
    if (EVP_Digest(message.data(), message.size(), digest.data(), &size, EVP_blake2b512(),
                   nullptr) != 1)
      throw std::runtime_error("cannot hash with BLAKE2b-512");
    return digest;
  }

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
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
  Bytes keyId_;
};

}  // namespace test_support
