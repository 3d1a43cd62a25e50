// Ed25519 and BLAKE2b-512 on Windows: libgcrypt, linked statically.
#include "platform/win32/crypto/Gcrypt.h"
#include "trust/SignatureMath.h"

namespace minisign {

bool Ed25519Verifies(const std::array<std::uint8_t, 32>& publicKey,
                     const std::array<std::uint8_t, 64>& signature, std::string_view message) {
  return win32::Ed25519Verifies(publicKey, signature, message);
}

std::string Blake2b512(std::string_view message) {
  return win32::Blake2b512(message);
}

}  // namespace minisign
