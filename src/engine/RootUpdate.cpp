// The root of trust's chain: from the newest version verified here, each next version the
// server holds beside the list, until one is missing.
#include <algorithm>
#include <chrono>

#include "core/FileError.h"
#include "core/HideCredentials.h"
#include "core/ListDate.h"
#include "core/MemoryStream.h"
#include "core/StateFileName.h"
#include "engine/RootState.h"
#include "engine/UpdateRun.h"
#include "trust/ListSignature.h"
#include "trust/RootChain.h"
#include "trust/SignatureSet.h"

namespace {

// A server that keeps offering valid versions cannot hold a run for ever.
constexpr int kMaxRootSteps = 1000;

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::vector<std::string> KeyIds(const std::vector<minisign::TPublicKey>& keys) {
  std::vector<std::string> ids;
  for (const auto& key : keys) ids.push_back(minisign::KeyIdText(key.keyId));
  return ids;
}

// The same keys, in any order.
bool SameKeys(const std::vector<minisign::TPublicKey>& a,
              const std::vector<minisign::TPublicKey>& b) {
  const auto within = [](const auto& from, const auto& in) {
    return std::all_of(from.begin(), from.end(), [&](const minisign::TPublicKey& k) {
      return std::any_of(in.begin(), in.end(), [&](const auto& o) { return SameKey(k, o); });
    });
  };
  return within(a, b) && within(b, a);
}

}  // namespace

std::string TUpdateRun::FetchRootFile(const std::string& url, std::size_t limit) {
  TMemoryStream body(limit);
  try {
    IdHTTP->Get(url, body);
  } catch (...) {
    progress_.EndTransfer(static_cast<int64_t>(body.Text().size()));
    throw;
  }
  progress_.EndTransfer(static_cast<int64_t>(body.Text().size()));
  Log.Line("GET " + HideCredentials(url) + ": " + IdHTTP->Response.ResponseText + ", " +
           std::to_string(body.Text().size()) + " bytes");
  return body.Text();
}

std::string TUpdateRun::UpdateRoot(const std::string& address,
                                   const std::vector<minisign::TPublicKey>& publicKeys,
                                   TRootDocument& root) {
  root = RootFromPublicKeys(publicKeys);
  // The version the installation shipped with, then the newest verified here: the higher rules.
  for (const std::string& path :
       {place_.dir + kShippedRootFileName, place_.dir + std::string(kRootFileName)}) {
    const auto text = platform_.files.ReadSmallFile(path, kMaxRootSize);
    if (!text) continue;
    TRootDocument read;
    if (const auto r = ParseRootDocument(*text, read); !r.Ok()) return path + ": " + r.reason;
    if (read.version >= root.version) root = std::move(read);
  }
  const TRootDocument start = root;
  std::string newest;  // the text of the newest version fetched
  for (int step = 0; step < kMaxRootSteps && Downloading; ++step) {
    const std::string url = RootAddress(address, root.version + 1);
    std::string text, signatures;
    try {
      text = FetchRootFile(url, kMaxRootSize);
    } catch (const std::exception& e) {
      if (IdHTTP->Response.ResponseCode == 404) break;  // the end of the chain
      return std::string("root version ") + std::to_string(root.version + 1) + ": " + e.what();
    }
    try {
      signatures = FetchRootFile(SignatureAddress(url), kMaxSignatureSize);
    } catch (const std::exception& e) {
      return std::string("root version ") + std::to_string(root.version + 1) +
             ", no signature: " + e.what();
    }
    TRootDocument next;
    if (const auto r = VerifyNextRoot(root, text, signatures, next); !r.Ok())
      return r.reason + " (" + url + ")";
    root = std::move(next);
    newest = std::move(text);
    Log.Line("root version " + std::to_string(root.version) + " verified");
  }
  if (!Downloading) return {};
  if (RootExpired(root, Now()))
    return "root version " + std::to_string(root.version) + " expired at " +
           FormatListDate(*root.expires) + "; the vendor has published no later one";
  const bool keysChanged = root.version != start.version && !SameKeys(start.keys, root.keys);
  // The state first: a kill before the root is stored makes the next run forget it again.
  if (const std::string forgot =
          ForgetUntrustedPublished(platform_.files, place_.dir, KeyIds(root.keys), keysChanged);
      !forgot.empty())
    Log.Line(forgot);
  if (root.version == start.version) return {};
  try {
    WriteStoredRoot(platform_.files, place_.dir, newest);
  } catch (const EFileError& e) {
    Log.Line(e.what());  // the next run walks the chain again
  }
  return {};
}
