#pragma once
// SHA-256 computed piece by piece, on OpenSSL's implementation (which uses the CPU's SHA
// instructions where there are some).
#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using TSha256Digest = std::array<std::uint8_t, 32>;

class TSha256 {
 public:
  TSha256();
  void Update(const void* data, std::size_t size);
  // The digest of everything given so far; the hasher then starts over, empty.
  TSha256Digest Final();

 private:
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  void Start();
  std::unique_ptr<EVP_MD_CTX, Free> context_;
};

// 64 lower-case hex digits.
std::string ToHex(const TSha256Digest& digest);
