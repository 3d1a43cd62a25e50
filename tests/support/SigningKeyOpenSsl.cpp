/*
 * Makes the tests' Ed25519 keys, signatures, BLAKE2b-512 digests and random bytes with OpenSSL. A
 * key pair is generated as the implementation object is built, and the constructor throws if that
 * failed, so later calls work on a real key. OpenSSL failures surface as std::runtime_error. A
 * moved-from key holds no implementation and may only be destroyed or assigned to.
 */
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "support/SigningKey.h"

namespace test_support {

struct SigningKey::TImpl {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{
      EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free};
};

SigningKey::SigningKey() : impl_(std::make_unique<TImpl>()) {
  if (!impl_->key) throw std::runtime_error("cannot make a test key");
}
// Defined here, where TImpl is complete, because unique_ptr needs the full type to delete it.
SigningKey::~SigningKey() = default;
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;

Bytes SigningKey::PublicKey() const {
  Bytes raw(32);
  std::size_t size = raw.size();
  if (EVP_PKEY_get_raw_public_key(impl_->key.get(), raw.data(), &size) != 1)
    throw std::runtime_error("cannot read the test public key");
  return raw;
}

Bytes SigningKey::Sign(const Bytes& message) const {
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
  Bytes signature(64);
  std::size_t size = signature.size();
  // Ed25519 does its own hashing, so no digest is named, and OpenSSL takes the whole message in
  // one call, without update steps.
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, impl_->key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) != 1)
    throw std::runtime_error("cannot sign with the test key");
  return signature;
}

Bytes Blake2b512(std::string_view message) {
  Bytes digest(64);
  unsigned int size = 0;
  if (EVP_Digest(message.data(), message.size(), digest.data(), &size, EVP_blake2b512(), nullptr) !=
      1)
    throw std::runtime_error("cannot hash with BLAKE2b-512");
  return digest;
}

Bytes RandomBytes(std::size_t count) {
  Bytes bytes(count);
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("no random bytes");
  return bytes;
}

}  // namespace test_support
