#pragma once
// The two primitives a minisign check rests on, bound per platform to a library made for
// them: Ed25519 verification and BLAKE2b-512.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace minisign {

// Ed25519 over `message` with the raw 32-byte public key; false for a signature that does not
// match, including one that is not even a valid encoding. Throws std::runtime_error when the
// library cannot be used at all.
bool Ed25519Verifies(const std::array<std::uint8_t, 32>& publicKey,
                     const std::array<std::uint8_t, 64>& signature, std::string_view message);

// The 64 bytes of BLAKE2b-512 of `message`: what prehashed ("ED") signatures sign.
std::string Blake2b512(std::string_view message);

}  // namespace minisign
