#pragma once
// Several minisign signatures of one file, one after another in one .minisig file, and the count
// of distinct trusted keys whose signature holds. A file of one signature is the usual one.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "trust/Minisign.h"

// Reads every signature of `text`: four lines each, as minisign writes one. A text of up to
// four lines is read as one signature, with that parser's own complaints.
minisign::TResult ParseSignatures(std::string_view text,
                                  std::vector<minisign::TSignature>& signatures);

// What the signatures over `message` prove: the keys of `keys` (by index) that signed it, each
// once however often it signed, and why the first signature that proved nothing did not.
struct TSigners {
  std::vector<std::size_t> keys;
  minisign::TResult firstFailure;
};
TSigners SignersOf(const std::vector<minisign::TPublicKey>& keys,
                   const std::vector<minisign::TSignature>& signatures, std::string_view message);

// The same key twice: the same id and the same key bytes.
bool SameKey(const minisign::TPublicKey& a, const minisign::TPublicKey& b);
