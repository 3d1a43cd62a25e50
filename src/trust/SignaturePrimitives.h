#pragma once
// The two primitives a minisign check rests on, bound to whichever crypto library the
// platform has: OpenSSL on Linux, libgcrypt on Windows.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace minisign {

// Ed25519 over `message` with the raw 32-byte public key; false for a signature that does not
// match, including one that is not even a valid encoding. Throws when the library fails.
bool Ed25519Verifies(const std::array<std::uint8_t, 32>& publicKey,
                     const std::array<std::uint8_t, 64>& signature, std::string_view message);

// The 64 bytes of BLAKE2b-512 of `message`.
std::string Blake2b512(std::string_view message);

}  // namespace minisign
