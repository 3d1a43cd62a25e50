// The root of trust's document and the signature files that hold several signatures. Whatever
// parses as a root must keep its own rules (a version, an expiry, distinct keys, thresholds
// within their keys) and read the same when written out again; a signature file that parses
// holds four lines per signature.
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Check.h"
#include "core/ListDate.h"
#include "trust/RootChain.h"
#include "trust/RootDocument.h"
#include "trust/SignatureSet.h"

namespace {

// The "RW..." line of `key`, by OpenSSL's encoder rather than the program's own decoder.
std::string KeyLine(const minisign::TPublicKey& key) {
  std::vector<unsigned char> bytes{'E', 'd'};
  bytes.insert(bytes.end(), key.keyId.begin(), key.keyId.end());
  bytes.insert(bytes.end(), key.key.begin(), key.key.end());
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  out.resize(static_cast<std::size_t>(EVP_EncodeBlock(
      reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()))));
  return out;
}

std::string Written(const TRootDocument& root) {
  std::string text = "[ROOT]\nVERSION=" + std::to_string(root.version) +
                     "\nEXPIRES=" + FormatListDate(*root.expires) +
                     "\nTHRESHOLD=" + std::to_string(root.threshold) + "\n";
  for (std::size_t i = 0; i < root.keys.size(); ++i)
    text += "KEY" + std::to_string(i + 1) + "=" + KeyLine(root.keys[i]) + "\n";
  text += "ROOTTHRESHOLD=" + std::to_string(root.rootThreshold) + "\n";
  for (std::size_t i = 0; i < root.rootKeys.size(); ++i)
    text += "ROOTKEY" + std::to_string(i + 1) + "=" + KeyLine(root.rootKeys[i]) + "\n";
  return text;
}

bool Distinct(const std::vector<minisign::TPublicKey>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i)
    for (std::size_t j = i + 1; j < keys.size(); ++j)
      if (SameKey(keys[i], keys[j])) return false;
  return true;
}

bool Same(const TRootDocument& a, const TRootDocument& b) {
  const auto same = [](const auto& x, const auto& y) {
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), SameKey);
  };
  return a.version == b.version && a.expires == b.expires && a.threshold == b.threshold &&
         a.rootThreshold == b.rootThreshold && same(a.keys, b.keys) && same(a.rootKeys, b.rootKeys);
}

void CheckRoot(std::string_view input) {
  TRootDocument root;
  if (!ParseRootDocument(input, root).Ok()) return;
  FUZZ_CHECK(root.version >= 1 && root.expires);
  FUZZ_CHECK(root.threshold >= 1 && root.threshold <= root.keys.size());
  FUZZ_CHECK(root.rootThreshold >= 1 && root.rootThreshold <= root.rootKeys.size());
  FUZZ_CHECK(root.keys.size() <= kMaxRootKeys && root.rootKeys.size() <= kMaxRootKeys);
  FUZZ_CHECK(Distinct(root.keys) && Distinct(root.rootKeys));
  TRootDocument again;
  FUZZ_CHECK(ParseRootDocument(Written(root), again).Ok());
  FUZZ_CHECK(Same(root, again));
  // No signature file the input could also be makes it the next version of its own keys'
  // version 0: the signatures are checked against the document's bytes.
  TRootDocument next;
  const minisign::TResult r = VerifyNextRoot(RootFromPublicKeys(root.rootKeys), input, input, next);
  FUZZ_CHECK(!r.Ok() && !r.reason.empty());
}

void CheckSignatures(std::string_view input) {
  std::vector<minisign::TSignature> signatures;
  if (!ParseSignatures(input, signatures).Ok()) return;
  FUZZ_CHECK(!signatures.empty());
  const std::size_t breaks = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
  const std::size_t lines = breaks + (!input.empty() && input.back() != '\n' ? 1 : 0);
  FUZZ_CHECK(lines == 4 * signatures.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckRoot(input);
  CheckSignatures(input);
  return 0;
}
