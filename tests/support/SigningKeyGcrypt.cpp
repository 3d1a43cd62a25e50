#include <windows.h>
// After windows.h, which bcrypt.h builds on.
#include <bcrypt.h>
#include <gcrypt.h>

#include <stdexcept>
#include <string>

#include "platform/win32/crypto/GcryptSexp.h"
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

// Owns a context of libgcrypt's.
struct TContext {
  gcry_ctx_t ctx = nullptr;
  ~TContext() { gcry_ctx_release(ctx); }
};

}  // namespace

// The key comes from the system's random source and is never made by libgcrypt's own generator:
// that generator gathers entropy by asking Windows for every process's handles, and Wine 8's
// server dies answering that while another process of the prefix is still starting.
struct SigningKey::TImpl {
  win32::TGcryptSexp secret;
};

SigningKey::SigningKey() : impl_(std::make_unique<TImpl>()) {
  Initialise();
  const Bytes seed = RandomBytes(32);
  Check(gcry_sexp_build(impl_->secret.Out(), nullptr,
                        "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
                        static_cast<int>(seed.size()), seed.data()),
        "cannot make a test key");
}
SigningKey::~SigningKey() = default;
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;

Bytes SigningKey::PublicKey() const {
  TContext curve;
  Check(gcry_mpi_ec_new(&curve.ctx, impl_->secret.Get(), nullptr), "cannot read the test key");
  win32::TGcryptSexp pub;
  Check(gcry_pubkey_get_sexp(pub.Out(), GCRY_PK_GET_PUBKEY, curve.ctx), "no public key");
  return Field(pub.Get(), "q", 32);
}

Bytes SigningKey::Sign(const Bytes& message) const {
  win32::TGcryptSexp data, signature;
  Check(gcry_sexp_build(data.Out(), nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(message.size()), message.data()),
        "message");
  Check(gcry_pk_sign(signature.Out(), data.Get(), impl_->secret.Get()),
        "cannot sign with the test key");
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
  Bytes bytes(count);
  const NTSTATUS status = BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status))
    throw std::runtime_error("BCryptGenRandom failed: " + std::to_string(status));
  return bytes;
}

}  // namespace test_support
