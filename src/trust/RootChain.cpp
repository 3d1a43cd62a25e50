/*
 * Takes a chain of root documents one version further. A candidate must parse, carry the next
 * version number, and be signed by enough keys of the current document and enough of its own. Each
 * refusal starts with the version that was wanted, and `next` is written only on success.
 */
#include "trust/RootChain.h"

#include <vector>

#include "trust/SignatureSet.h"

namespace {

using minisign::TError;
using minisign::TResult;

// Whether `threshold` distinct keys of `keys` signed `text`; `whose` names them in the reason.
TResult SignedBy(const std::vector<minisign::TPublicKey>& keys, std::size_t threshold,
                 const std::vector<minisign::TSignature>& signatures, std::string_view text,
                 const std::string& whose) {
  const TSigners signers = SignersOf(keys, signatures, text);
  if (signers.keys.size() >= threshold) return {};
  std::string why = std::to_string(signers.keys.size()) + " of the " + std::to_string(threshold) +
                    " signatures of " + whose + " it needs hold";
  if (!signers.firstFailure.Ok()) why += " (" + signers.firstFailure.reason + ")";
  return {TError::SignatureMismatch, why};
}

}  // namespace

std::string RootAddress(const std::string& listAddress, std::int64_t version) {
  // The query is cut off first, since it may hold a slash that rfind would take for the path's:
  // "a/list.ini?x=/b" with version 2 gives "a/root/2.ini".
  const std::string path = listAddress.substr(0, listAddress.find_first_of("?#"));
  return path.substr(0, path.rfind('/') + 1) + "root/" + std::to_string(version) + ".ini";
}

TResult VerifyNextRoot(const TRootDocument& current, std::string_view text,
                       std::string_view signatures, TRootDocument& next) {
  const std::string version = "root version " + std::to_string(current.version + 1) + ": ";
  TRootDocument read;
  if (TResult r = ParseRootDocument(text, read); !r.Ok()) {
    r.reason = version + r.reason;
    return r;
  }
  // From version 3 only 4 is accepted, so neither a replayed 3 nor a skip to 5 passes.
  if (read.version != current.version + 1)
    return {TError::Malformed, version + "the document says VERSION=" +
                                   std::to_string(read.version) + "; a chain only goes up by one"};
  std::vector<minisign::TSignature> parsed;
  if (TResult r = ParseSignatures(signatures, parsed); !r.Ok()) {
    r.reason = version + "its signatures: " + r.reason;
    return r;
  }
  // The current keys authorise the change, and the new ones show that their holders can sign. Both
  // checks run before the loop, which reports the current keys' failure first.
  for (const TResult& r :
       {SignedBy(current.rootKeys, current.rootThreshold, parsed, text,
                 "version " + std::to_string(current.version) + "'s ROOTKEYs"),
        SignedBy(read.rootKeys, read.rootThreshold, parsed, text, "its own ROOTKEYs")})
    if (!r.Ok()) return {r.error, version + r.reason};
  next = std::move(read);
  return {};
}

bool RootExpired(const TRootDocument& root, std::int64_t now) {
  // The expiry moment itself counts as expired: with 100, 99 is still valid and 100 is not. A root
  // without a date does not expire.
  return root.expires && now >= *root.expires;
}
