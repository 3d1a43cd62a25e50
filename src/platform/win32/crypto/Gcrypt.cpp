// Ed25519 and BLAKE2b-512 on libgcrypt, linked statically.
#include "platform/win32/crypto/Gcrypt.h"

#include <gcrypt.h>

#include <climits>
#include <stdexcept>

#include "platform/win32/crypto/GcryptSexp.h"

namespace win32 {

namespace {

constexpr char kNeededVersion[] = "1.10.0";

// The order of the Ed25519 group, little-endian, as signatures store S.
constexpr std::array<std::uint8_t, 32> kGroupOrder = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

std::string Failure(const char* what, gcry_error_t error) {
  return std::string("libgcrypt could not ") + what + ": " + gcry_strerror(error);
}

// libgcrypt wants its version checked and its setup finished before the first use. Only
// public data passes through it here, so there is no secure memory to set up.
void Initialise() {
  static const bool ready = [] {
    if (!gcry_check_version(kNeededVersion))
      throw std::runtime_error(std::string("libgcrypt is older than ") + kNeededVersion);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  (void)ready;
}

// RFC 8032 requires S < L; without this check a signature would have a second form.
bool IsCanonicalScalar(const std::uint8_t* s) {
  for (int i = 31; i >= 0; --i) {
    if (s[i] != kGroupOrder[static_cast<std::size_t>(i)])
      return s[i] < kGroupOrder[static_cast<std::size_t>(i)];
  }
  return false;
}

void Build(TGcryptSexp& sexp, const char* format, const void* first, int firstSize,
           const void* second = nullptr, int secondSize = 0) {
  const gcry_error_t error =
      gcry_sexp_build(sexp.Out(), nullptr, format, firstSize, first, secondSize, second);
  if (error) throw std::runtime_error(Failure("build an S-expression", error));
}

}  // namespace

bool Ed25519Verifies(const std::array<std::uint8_t, 32>& publicKey,
                     const std::array<std::uint8_t, 64>& signature, std::string_view message) {
  Initialise();
  if (message.size() > static_cast<std::size_t>(INT_MAX))
    throw std::runtime_error("a message of " + std::to_string(message.size()) +
                             " bytes is too long for libgcrypt");
  if (!IsCanonicalScalar(signature.data() + 32)) return false;
  TGcryptSexp key, sig, data;
  Build(key, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", publicKey.data(), 32);
  Build(sig, "(sig-val (eddsa (r %b) (s %b)))", signature.data(), 32, signature.data() + 32, 32);
  Build(data, "(data (flags eddsa) (hash-algo sha512) (value %b))", message.data(),
        static_cast<int>(message.size()));
  return gcry_pk_verify(sig.Get(), data.Get(), key.Get()) == 0;
}

std::string Blake2b512(std::string_view message) {
  Initialise();
  std::string digest(64, '\0');
  gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest.data(), message.data(), message.size());
  return digest;
}

}  // namespace win32
