#include "trust/ListSignature.h"

std::string SignatureAddress(const std::string& listAddress) {
  const std::size_t end = listAddress.find_first_of("?#");
  if (end == std::string::npos) return listAddress + ".minisig";
  return listAddress.substr(0, end) + ".minisig" + listAddress.substr(end);
}

namespace {

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

minisign::TResult ParsePublicKeys(std::string_view text, std::vector<minisign::TPublicKey>& keys) {
  keys.clear();
  while (true) {
    const std::size_t comma = text.find(',');
    minisign::TPublicKey key;
    if (minisign::TResult r = minisign::ParsePublicKey(TrimBlanks(text.substr(0, comma)), key);
        !r.Ok()) {
      r.reason = "key " + std::to_string(keys.size() + 1) + " of PUBLICKEY: " + r.reason;
      return r;
    }
    keys.push_back(key);
    if (comma == std::string_view::npos) return {};
    text.remove_prefix(comma + 1);
  }
}

minisign::TResult VerifyListFile(const TFileText& list,
                                 const std::vector<minisign::TPublicKey>& keys,
                                 const std::string& signature) {
  if (!list.text) return {minisign::TError::Malformed, list.error};
  minisign::TSignature parsed;
  if (minisign::TResult r = minisign::ParseSignature(signature, parsed); !r.Ok()) return r;
  // Key ids are chosen at random, so two keys of one vendor share none; should they, each
  // one of them is tried.
  minisign::TResult result{minisign::TError::KeyIdMismatch, "signed by none of the keys"};
  for (const minisign::TPublicKey& key : keys) {
    if (key.keyId != parsed.keyId) continue;
    result = minisign::Verify(key, parsed, *list.text);
    if (result.Ok()) break;
  }
  return result;
}
