// Ed25519 and BLAKE2b-512 on OpenSSL.
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "trust/SignatureMath.h"

namespace minisign {

namespace {

// Deleters for unique_ptr, so that the OpenSSL objects are freed on every way out, the throws
// included.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string OpenSslFailure(const char* what) {
  return std::string("OpenSSL could not ") + what;
}

}  // namespace

bool Ed25519Verifies(const std::array<std::uint8_t, 32>& publicKey,
                     const std::array<std::uint8_t, 64>& signature, std::string_view message) {
  const std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  if (!key) throw std::runtime_error(OpenSslFailure("load an Ed25519 public key"));
  const std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
  // No digest is named because Ed25519 does its own hashing; OpenSSL takes a null digest type for
  // it.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    throw std::runtime_error(OpenSslFailure("start an Ed25519 verification"));
  // Ed25519 has no piecewise verification in OpenSSL, so the whole message goes in one call. Only
  // 1 means a match; 0 and negative error values both come back as false.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

std::string Blake2b512(std::string_view message) {
  // Room for OpenSSL's largest digest; `size` then receives the length really written, and the
  // string is cut to it.
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int size = 0;
  if (EVP_Digest(message.data(), message.size(), reinterpret_cast<unsigned char*>(digest.data()),
                 &size, EVP_blake2b512(), nullptr) != 1)
    throw std::runtime_error(OpenSslFailure("compute BLAKE2b-512"));
  digest.resize(size);
  return digest;
}

}  // namespace minisign
