// The minisign primitives on Windows: libgcrypt, through the Win32 bindings.
#include "platform/win32/Crypto.h"
#include "trust/SignaturePrimitives.h"

namespace minisign {

bool Ed25519Verifies(const std::array<std::uint8_t, 32>& publicKey,
                     const std::array<std::uint8_t, 64>& signature, std::string_view message) {
  return win32::Ed25519Verifies(publicKey, signature, message);
}

std::string Blake2b512(std::string_view message) {
  return win32::Blake2b512(message);
}

}  // namespace minisign
