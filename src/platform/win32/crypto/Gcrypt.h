#pragma once
// The two primitives minisign verification needs, on libgcrypt for Windows, in the shape the
// OpenSSL build uses: Ed25519 verification and BLAKE2b-512.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace win32 {

// Ed25519 over `message` with the raw 32-byte public key; false for a signature that does not
// match, including one that is not even a valid encoding (S not below the group order, a
// point off the curve). Throws std::runtime_error when libgcrypt cannot be used at all.
bool Ed25519Verifies(const std::array<std::uint8_t, 32>& publicKey,
                     const std::array<std::uint8_t, 64>& signature, std::string_view message);

// The 64 bytes of BLAKE2b-512 of `message`: what minisign's prehashed ("ED") signatures sign.
std::string Blake2b512(std::string_view message);

}  // namespace win32
