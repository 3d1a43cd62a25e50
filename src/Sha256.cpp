/*
 * Wraps an OpenSSL digest context that is ready for data once constructed, and turns a failed
 * OpenSSL call into an exception.
 */
#include "Sha256.h"

#include <stdexcept>

namespace {

[[noreturn]] void Throw(const char* what) {
  throw std::runtime_error(std::string("SHA-256: OpenSSL could not ") + what);
}

}  // namespace

TSha256::TSha256() : context_(EVP_MD_CTX_new()) {
  if (!context_) Throw("allocate a digest context");
  Start();
}

void TSha256::Start() {
  if (EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) Throw("start a digest");
}

void TSha256::Update(const void* data, std::size_t size) {
  if (EVP_DigestUpdate(context_.get(), data, size) != 1) Throw("hash data");
}

TSha256Digest TSha256::Final() {
  TSha256Digest digest{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_.get(), digest.data(), &size) != 1 || size != digest.size())
    Throw("finish a digest");
  // A finished context takes no more data until it is initialised again. If that fails, the
  // exception also loses the digest just computed.
  Start();
  return digest;
}

std::string ToHex(const TSha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    // The high half goes first, so 0xA7 becomes "a7".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}
