#pragma once
// SHA-256 computed piece by piece through the system's CNG (bcrypt.dll). Unlike the OpenSSL
// hasher it has no saved state to go on from: CNG cannot export one, so a cut-off download
// is hashed again from its start.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/win32/crypto/CngHandles.h"

namespace win32 {

using TSha256Digest = std::array<std::uint8_t, 32>;

class TCngSha256 {
 public:
  TCngSha256();

  void Update(const void* data, std::size_t size);
  // The digest of everything given so far; the hasher then starts over, empty.
  TSha256Digest Final();
  // Bytes given since the start.
  std::uint64_t Hashed() const { return hashed_; }

 private:
  THashHandle hash_;
  std::uint64_t hashed_ = 0;
};

}  // namespace win32
