// SHA-256 on CNG.
#include "platform/win32/crypto/CngSha256.h"

#include <algorithm>

#include "platform/win32/system/NtStatus.h"

namespace win32 {

namespace {

// One provider for the process, opened on first use.
BCRYPT_ALG_HANDLE Sha256Provider() {
  // Initialisation of a local static is thread-safe, and if the opening throws, the next call
  // tries again.
  static const TAlgorithmHandle provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    CheckNtStatus(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
                  "cannot open the SHA-256 provider");
    return TAlgorithmHandle(handle);
  }();
  return provider.Get();
}

// CNG keeps the hash object in its own memory when given none.
THashHandle NewHash() {
  BCRYPT_HASH_HANDLE handle = nullptr;
  CheckNtStatus(BCryptCreateHash(Sha256Provider(), &handle, nullptr, 0, nullptr, 0, 0),
                "cannot start a SHA-256 hash");
  return THashHandle(handle);
}

}  // namespace

TCngSha256::TCngSha256() : hash_(NewHash()) {}

void TCngSha256::Update(const void* data, std::size_t size) {
  // BCryptHashData takes a non-const pointer but only reads the input, hence the cast.
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  while (size > 0) {
    // CNG takes the length as a 32-bit ULONG, so larger input goes in pieces of at most 1 GiB: 2.5
    // GiB is hashed as 1, 1 and 0.5. Size zero makes no call.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    CheckNtStatus(BCryptHashData(hash_.Get(), bytes, chunk, 0), "cannot hash data with SHA-256");
    bytes += chunk;
    size -= chunk;
    // Counted only after CNG took the piece, so a failure midway leaves the count at what was
    // really hashed.
    hashed_ += chunk;
  }
}

TSha256Digest TCngSha256::Final() {
  TSha256Digest digest{};
  CheckNtStatus(BCryptFinishHash(hash_.Get(), digest.data(), digest.size(), 0),
                "cannot finish a SHA-256 hash");
  // A finished CNG hash takes no more data, so a new one replaces it and the move assignment
  // destroys the old. If none can be made, this throws and the digest is not returned.
  hash_ = NewHash();
  hashed_ = 0;
  return digest;
}

}  // namespace win32
