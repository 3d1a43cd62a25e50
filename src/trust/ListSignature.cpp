#include "trust/ListSignature.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/ListDate.h"
#include "trust/SignatureSet.h"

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

// The key ids of `keys`, "A, B".
std::string KeyIds(const std::vector<minisign::TPublicKey>& keys) {
  std::string text;
  for (const auto& key : keys) text += (text.empty() ? "" : ", ") + minisign::KeyIdText(key.keyId);
  return text;
}

std::string OtherKey(const minisign::TKeyId& id, const std::vector<minisign::TPublicKey>& keys) {
  return "signed with another key: key id " + minisign::KeyIdText(id) + ", while PUBLICKEY holds " +
         KeyIds(keys) + "; was the list signed with a new key that Config.ini does not have yet?";
}

// The seconds after "timestamp:" in a trusted comment, as minisign writes it.
std::optional<std::int64_t> SignedAt(std::string_view comment) {
  constexpr std::string_view kStamp = "timestamp:";
  const std::size_t at = comment.find(kStamp);
  if (at == std::string_view::npos) return std::nullopt;
  std::int64_t seconds = 0;
  std::size_t digits = 0;
  for (std::size_t i = at + kStamp.size(); i < comment.size() && digits < 12; ++i, ++digits) {
    if (comment[i] < '0' || comment[i] > '9') break;
    seconds = seconds * 10 + (comment[i] - '0');
  }
  return digits > 0 ? std::optional(seconds) : std::nullopt;
}

// The list's PUBLISHED, read from its bytes as a list line "PUBLISHED=...".
std::optional<std::int64_t> Published(std::string_view list) {
  constexpr std::string_view kKey = "PUBLISHED=";
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find('\n', at), list.size());
    std::string_view line = list.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(kKey)) return ParseListDate(line.substr(kKey.size()));
    at = end + 1;
  }
  return std::nullopt;
}

// Why a list may not match a signature of the right key, as far as its bytes tell: a
// signature made before the list's PUBLISHED belongs to an earlier list.
std::string Changed(const minisign::TPublicKey& key, const minisign::TSignature& signature,
                    std::string_view list) {
  std::string why = "the list does not match its signature: it was changed after it was signed";
  // -1 where a date is not known, or its comment not vouched for.
  const std::int64_t signedAt = minisign::CommentVouched(key, signature)
                                    ? SignedAt(signature.trustedComment).value_or(-1)
                                    : -1;
  const std::int64_t published = Published(list).value_or(-1);
  if (signedAt >= 0 && published > signedAt)
    return why + "; the signature (" + FormatListDate(signedAt) +
           ") is older than the list's PUBLISHED (" + FormatListDate(published) +
           "): was its .minisig left from an earlier release?";
  return why + ", or the signature is another list's";
}

// Why the first signature that proves nothing fails, in the words of a one-signature check:
// the key ids that do not match, or what a list changed after signing looks like.
minisign::TResult Explain(const std::vector<minisign::TPublicKey>& keys,
                          const std::vector<minisign::TSignature>& signatures,
                          std::string_view list) {
  for (const minisign::TSignature& one : signatures) {
    // Key ids are chosen at random, so two keys of one vendor share none; should they, each
    // one of them is tried.
    minisign::TResult result{minisign::TError::KeyIdMismatch, OtherKey(one.keyId, keys)};
    for (const minisign::TPublicKey& key : keys) {
      if (key.keyId != one.keyId) continue;
      result = minisign::Verify(key, one, list);
      if (result.error == minisign::TError::SignatureMismatch)
        result.reason = Changed(key, one, list);
      if (result.Ok()) break;
    }
    if (!result.Ok()) return result;
  }
  return {};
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
                                 const std::string& signature, std::size_t threshold,
                                 std::vector<minisign::TKeyId>* signedBy) {
  if (!list.text) return {minisign::TError::Malformed, list.error};
  std::vector<minisign::TSignature> parsed;
  if (minisign::TResult r = ParseSignatures(signature, parsed); !r.Ok()) {
    r.reason = "the signature is not a minisign signature: " + r.reason;
    return r;
  }
  const TSigners signers = SignersOf(keys, parsed, *list.text);
  if (signedBy)
    for (const std::size_t k : signers.keys) signedBy->push_back(keys[k].keyId);
  if (signers.keys.size() >= std::max<std::size_t>(threshold, 1)) return {};
  minisign::TResult why = Explain(keys, parsed, *list.text);
  if (!signers.keys.empty() || threshold > 1)
    why.reason = std::to_string(signers.keys.size()) + " of the " + std::to_string(threshold) +
                 " signatures of distinct trusted keys a list needs hold" +
                 (why.Ok() ? std::string() : ": " + why.reason);
  if (why.Ok()) why.error = minisign::TError::SignatureMismatch;
  return why;
}
