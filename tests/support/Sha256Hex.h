#pragma once
#include <string>

#include "trust/Sha256.h"

namespace test_support {

// The SHA-256 of `data` in lower-case hex, as lists and .sha256 files write it.
inline std::string Sha256Hex(const std::string& data) {
  TSha256 hash;
  hash.Update(data.data(), data.size());
  return ToHex(hash.Final());
}

}  // namespace test_support
