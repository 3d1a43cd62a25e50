// The whole input is read both as a minisign signature file and as a public key. Whatever
// parses must be the one canonical text of what was parsed, and a parsed signature goes through
// the full check against the key that signed the seeds.
#include "trust/Minisign.h"

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Base64.h"
#include "Check.h"

namespace {

// The key that made the seed signatures in corpus/minisign, over kMessage.
constexpr std::string_view kSeedKey = "RWQz12nUHshokzgKtJeFYUbUwAJn9cNa3I/G9a2kB0bXVzs/8YLMu17h";
constexpr std::string_view kMessage = "fuzz message\n";

template <typename... Parts>
std::string Encode(const Parts&... parts) {
  std::vector<unsigned char> bytes;
  (bytes.insert(bytes.end(), std::begin(parts), std::end(parts)), ...);
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                   static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(size));
  return out;
}

// The input as the parser reads it: CR before LF dropped, one final LF present.
std::string Normalized(std::string_view input) {
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') continue;
    out += input[i];
  }
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

void CheckSignature(std::string_view input) {
  minisign::TSignature signature;
  if (!minisign::ParseSignature(input, signature).Ok()) return;
  const std::string text = Normalized(input);
  const std::string firstLine = text.substr(0, text.find('\n') + 1);
  FUZZ_CHECK(firstLine.starts_with("untrusted comment:"));
  const std::string_view algorithm = signature.prehashed ? "ED" : "Ed";
  const std::string expected = firstLine + Encode(algorithm, signature.keyId, signature.signature) +
                               "\ntrusted comment: " + signature.trustedComment + "\n" +
                               Encode(signature.globalSignature) + "\n";
  FUZZ_CHECK(text == expected);

  minisign::TPublicKey key;
  FUZZ_CHECK(minisign::ParsePublicKey(kSeedKey, key).Ok());
  const minisign::TResult result = minisign::Verify(key, signature, kMessage);
  FUZZ_CHECK(result.error != minisign::TError::Malformed);
  FUZZ_CHECK(result.Ok() == result.reason.empty());
  if (key.keyId != signature.keyId) FUZZ_CHECK(result.error == minisign::TError::KeyIdMismatch);
  // The same parts, verified from text, give the same answer.
  FUZZ_CHECK(minisign::Verify(kSeedKey, input, kMessage).error == result.error);
}

void CheckPublicKey(std::string_view input) {
  minisign::TPublicKey key;
  if (!minisign::ParsePublicKey(input, key).Ok()) return;
  const std::string text = Normalized(input);
  const std::string line = Encode(std::string_view("Ed"), key.keyId, key.key) + "\n";
  FUZZ_CHECK(text == line ||
             (text.starts_with("untrusted comment:") && text.ends_with("\n" + line) &&
              text.find('\n') + 1 + line.size() == text.size()));
}

void CheckBase64(std::string_view input) {
  const auto bytes = DecodeBase64(input);
  if (bytes) FUZZ_CHECK(Encode(*bytes) == input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckSignature(input);
  CheckPublicKey(input);
  CheckBase64(input);
  return 0;
}
