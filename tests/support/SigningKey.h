#pragma once
// The primitives the tests sign minisign lists with, from the system's crypto library: an
// Ed25519 key, BLAKE2b-512 and random bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

class SigningKey {
 public:
  SigningKey();  // a new random key
  ~SigningKey();
  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;

  Bytes PublicKey() const;                 // 32 bytes
  Bytes Sign(const Bytes& message) const;  // 64 bytes, pure Ed25519

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

Bytes Blake2b512(std::string_view message);
Bytes RandomBytes(std::size_t count);

}  // namespace test_support
