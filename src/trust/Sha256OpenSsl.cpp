// SHA-256 on OpenSSL, with a state that can be saved and taken up again.
#include "trust/Sha256.h"

// OpenSSL 3 keeps SHA-256's state private behind EVP; only the older interface lets a state be
// saved and taken up again. Both run the same block function.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstring>
#include <stdexcept>

struct TSha256::TContext {
  SHA256_CTX ctx;
};

namespace {

[[noreturn]] void Throw(const char* what) {
  throw std::runtime_error(std::string("SHA-256: OpenSSL could not ") + what);
}

constexpr char kDigits[] = "0123456789abcdef";

void PutWord(std::string& out, std::uint32_t word) {
  for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(word >> shift) & 0xF];
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads `digits` lower-case hex digits from the front of `text`.
std::optional<std::uint32_t> TakeHex(std::string_view& text, int digits) {
  if (text.size() < static_cast<std::size_t>(digits)) return std::nullopt;
  std::uint32_t value = 0;
  for (int i = 0; i < digits; ++i) {
    const int v = HexValue(text[static_cast<std::size_t>(i)]);
    if (v < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(v);
  }
  text.remove_prefix(static_cast<std::size_t>(digits));
  return value;
}

}  // namespace

TSha256::TSha256() : context_(std::make_unique<TContext>()) {
  if (SHA256_Init(&context_->ctx) != 1) Throw("start a digest");
}

TSha256::~TSha256() = default;
TSha256::TSha256(TSha256&&) noexcept = default;
TSha256& TSha256::operator=(TSha256&&) noexcept = default;

void TSha256::Update(const void* data, std::size_t size) {
  if (SHA256_Update(&context_->ctx, data, size) != 1) Throw("hash data");
}

TSha256Digest TSha256::Final() {
  TSha256Digest digest{};
  if (SHA256_Final(digest.data(), &context_->ctx) != 1) Throw("finish a digest");
  if (SHA256_Init(&context_->ctx) != 1) Throw("start a digest");
  return digest;
}

std::uint64_t TSha256::Hashed() const {
  const SHA256_CTX& c = context_->ctx;
  return (std::uint64_t{c.Nh} << 32 | c.Nl) / 8;
}

// Eight chaining words, the bit count's two words, the pending byte count and those bytes.
std::string TSha256::SavedState() const {
  const SHA256_CTX& c = context_->ctx;
  std::string out;
  for (const SHA_LONG word : c.h) PutWord(out, word);
  PutWord(out, c.Nh);
  PutWord(out, c.Nl);
  out += kDigits[c.num >> 4 & 0xF];
  out += kDigits[c.num & 0xF];
  const auto* pending = reinterpret_cast<const unsigned char*>(c.data);
  for (unsigned i = 0; i < c.num; ++i) {
    out += kDigits[pending[i] >> 4];
    out += kDigits[pending[i] & 0xF];
  }
  return out;
}

std::optional<TSha256> TSha256::Restore(std::string_view state, std::uint64_t hashed) {
  TSha256 hash;
  SHA256_CTX& c = hash.context_->ctx;
  for (SHA_LONG& word : c.h) {
    const auto value = TakeHex(state, 8);
    if (!value) return std::nullopt;
    word = *value;
  }
  const auto high = TakeHex(state, 8);
  const auto low = TakeHex(state, 8);
  const auto pending = TakeHex(state, 2);
  if (!high || !low || !pending || *pending >= SHA256_CBLOCK) return std::nullopt;
  c.Nh = *high;
  c.Nl = *low;
  c.num = *pending;
  if (hash.Hashed() != hashed || hashed % SHA256_CBLOCK != c.num) return std::nullopt;
  if (state.size() != 2 * std::size_t{c.num}) return std::nullopt;
  auto* bytes = reinterpret_cast<unsigned char*>(c.data);
  for (unsigned i = 0; i < c.num; ++i) {
    const auto byte = TakeHex(state, 2);
    if (!byte) return std::nullopt;
    bytes[i] = static_cast<unsigned char>(*byte);
  }
  return hash;
}
