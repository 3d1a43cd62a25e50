#pragma once
// A vendor's signing key as the signed-list tests use it: made by the minisign program, which
// also signs; under Wine, whose processes cannot run the host's minisign, a key of the tests'
// own that signs as minisign does, over the text's BLAKE2b-512. And dates relative to now, as a
// list spells them.
#include <chrono>
#include <cstdint>
#include <string>

#include "core/ListDate.h"
#ifdef _WIN32
#include "support/MinisignSigner.h"
#else
#include "support/MinisignCliKey.h"
#endif
#include "support/TempDir.h"

namespace test_support {

#ifdef _WIN32
class VendorKey {
 public:
  VendorKey(const TempDir&, const std::string&) {}
  std::string PublicKeyLine() const { return signer_.PublicKeyLine(); }
  std::string Sign(const std::string& text) const { return signer_.Sign(text, true).Text(); }

 private:
  MinisignSigner signer_;
};
#else
using VendorKey = MinisignCliKey;
#endif

inline constexpr std::int64_t kDaySeconds = 86400;

inline std::int64_t SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A date `days` from now, as a list spells it.
inline std::string DaysFromNow(double days) {
  return FormatListDate(SecondsNow() + static_cast<std::int64_t>(days * kDaySeconds));
}

}  // namespace test_support
