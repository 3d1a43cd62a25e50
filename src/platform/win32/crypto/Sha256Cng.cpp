// SHA-256 on Windows through CNG; no state leaves it, so every cut-off download is hashed anew.
#include "platform/win32/crypto/CngSha256.h"
#include "trust/Sha256.h"

struct TSha256::TContext {
  win32::TCngSha256 hash;
};

TSha256::TSha256() : context_(std::make_unique<TContext>()) {}
TSha256::~TSha256() = default;
TSha256::TSha256(TSha256&&) noexcept = default;
TSha256& TSha256::operator=(TSha256&&) noexcept = default;

void TSha256::Update(const void* data, std::size_t size) {
  context_->hash.Update(data, size);
}

TSha256Digest TSha256::Final() {
  return context_->hash.Final();
}

std::uint64_t TSha256::Hashed() const {
  return context_->hash.Hashed();
}

// Nothing to save: an empty state, which Restore never takes back.
std::string TSha256::SavedState() const {
  return {};
}

std::optional<TSha256> TSha256::Restore(std::string_view, std::uint64_t) {
  return std::nullopt;
}
