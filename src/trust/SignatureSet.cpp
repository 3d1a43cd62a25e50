/*
 * Splits a signature file into its signatures and finds which of the given keys really signed a
 * message. ParseSignatures cuts the text into blocks of four lines and gives each to
 * minisign::ParseSignature. SignersOf then tries each signature against the keys that carry its id
 * and gathers the indexes of those that verify, which a caller can count against a threshold.
 */
#include "trust/SignatureSet.h"

#include <algorithm>

namespace {

// The length of `text` up to and including its `count`th line break; all of it when it has
// fewer.
std::size_t LinesEnd(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at < text.size(); ++i) {
    const std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) return text.size();
    at = lf + 1;
  }
  return at;
}

std::size_t LineCount(std::string_view text) {
  const std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  // A last line without a line break still counts: "a\nb" and "a\nb\n" are both two lines.
  return breaks + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace

minisign::TResult ParseSignatures(std::string_view text,
                                  std::vector<minisign::TSignature>& signatures) {
  signatures.clear();
  const std::size_t lines = LineCount(text);
  if (lines <= 4) {
    minisign::TSignature one;
    minisign::TResult r = minisign::ParseSignature(text, one);
    if (r.Ok()) signatures.push_back(std::move(one));
    return r;
  }
  if (lines % 4 != 0)
    return {minisign::TError::Malformed, "signature file holds " + std::to_string(lines) +
                                             " lines, not four for each signature"};
  // The count is a multiple of four here, so each pass takes one whole block; the last may lack
  // its final line break.
  while (!text.empty()) {
    const std::size_t end = LinesEnd(text, 4);
    minisign::TSignature one;
    if (minisign::TResult r = minisign::ParseSignature(text.substr(0, end), one); !r.Ok()) {
      r.reason = "signature " + std::to_string(signatures.size() + 1) + ": " + r.reason;
      // A single bad block fails the whole file, so no partial list is left behind.
      signatures.clear();
      return r;
    }
    signatures.push_back(std::move(one));
    text.remove_prefix(end);
  }
  return {};
}

bool SameKey(const minisign::TPublicKey& a, const minisign::TPublicKey& b) {
  return a.keyId == b.keyId && a.key == b.key;
}

TSigners SignersOf(const std::vector<minisign::TPublicKey>& keys,
                   const std::vector<minisign::TSignature>& signatures, std::string_view message) {
  TSigners signers;
  bool failed = false;
  for (const minisign::TSignature& signature : signatures) {
    // This stands as the result when no key has the signature's id.
    minisign::TResult result{minisign::TError::KeyIdMismatch, "signed by another key"};
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (keys[k].keyId != signature.keyId) continue;
      result = minisign::Verify(keys[k], signature, message);
      // Different keys may share an id, so a failed check moves on to the next key instead of
      // giving up on the signature.
      if (!result.Ok()) continue;
      // A key listed twice, or signing twice, still vouches once.
      const bool counted = std::any_of(signers.keys.begin(), signers.keys.end(),
                                       [&](std::size_t i) { return SameKey(keys[i], keys[k]); });
      if (!counted) signers.keys.push_back(k);
      break;
    }
    if (!result.Ok() && !failed) {
      signers.firstFailure = result;
      failed = true;
    }
  }
  return signers;
}
