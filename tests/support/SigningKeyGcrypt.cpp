#include <gcrypt.h>

#include <stdexcept>
#include <string>

#include "platform/win32/GcryptSexp.h"
#include "support/SigningKey.h"

namespace test_support {

namespace {

void Check(gcry_error_t error, const char* what) {
  if (error) throw std::runtime_error(std::string(what) + ": " + gcry_strerror(error));
}

void Initialise() {
  static const bool ready = [] {
    if (!gcry_check_version(GCRYPT_VERSION)) throw std::runtime_error("libgcrypt too old");
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  (void)ready;
}

// The bytes of `token`'s value inside `from`, which must be `size` long.
Bytes Field(gcry_sexp_t from, const char* token, std::size_t size) {
  win32::TGcryptSexp found;
  *found.Out() = gcry_sexp_find_token(from, token, 0);
  std::size_t length = 0;
  const char* data = found.Get() ? gcry_sexp_nth_data(found.Get(), 1, &length) : nullptr;
  if (!data || length != size) throw std::runtime_error(std::string("no ") + token + " in the key");
  return Bytes(data, data + length);
}

}  // namespace

struct SigningKey::TImpl {
  win32::TGcryptSexp pair;
};

SigningKey::SigningKey() : impl_(std::make_unique<TImpl>()) {
  Initialise();
  win32::TGcryptSexp params;
  Check(gcry_sexp_build(params.Out(), nullptr, "(genkey (ecc (curve Ed25519) (flags eddsa)))"),
        "key parameters");
  Check(gcry_pk_genkey(impl_->pair.Out(), params.Get()), "cannot make a test key");
}
SigningKey::~SigningKey() = default;
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;

Bytes SigningKey::PublicKey() const {
  win32::TGcryptSexp pub;
  *pub.Out() = gcry_sexp_find_token(impl_->pair.Get(), "public-key", 0);
  if (!pub.Get()) throw std::runtime_error("no public key");
  return Field(pub.Get(), "q", 32);
}

Bytes SigningKey::Sign(const Bytes& message) const {
  win32::TGcryptSexp secret, data, signature;
  *secret.Out() = gcry_sexp_find_token(impl_->pair.Get(), "private-key", 0);
  if (!secret.Get()) throw std::runtime_error("no private key");
  Check(gcry_sexp_build(data.Out(), nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(message.size()), message.data()),
        "message");
  Check(gcry_pk_sign(signature.Out(), data.Get(), secret.Get()), "cannot sign with the test key");
  Bytes out = Field(signature.Get(), "r", 32);
  const Bytes s = Field(signature.Get(), "s", 32);
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

Bytes Blake2b512(std::string_view message) {
  Initialise();
  Bytes digest(64);
  gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest.data(), message.data(), message.size());
  return digest;
}

Bytes RandomBytes(std::size_t count) {
  Initialise();
  Bytes bytes(count);
  gcry_randomize(bytes.data(), bytes.size(), GCRY_STRONG_RANDOM);
  return bytes;
}

}  // namespace test_support
