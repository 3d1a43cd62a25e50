/*
 * Stores the verified root and drops the remembered newest list date once its signers lose trust.
 */
#include "engine/RootState.h"

#include <algorithm>

#include "core/ListDate.h"
#include "core/StateFileName.h"
#include "engine/RunFiles.h"
#include "engine/UpdateState.h"

void WriteStoredRoot(TRunFiles& files, const std::string& appPath, const std::string& text) {
  files.WriteWhole(appPath + kRootFileName, appPath + kRootWorkFileName, text);
}

std::string ForgetUntrustedPublished(TRunFiles& files, const std::string& appPath,
                                     const std::vector<std::string>& trusted, bool keysChanged) {
  const std::optional<TNewestPublished> state = ReadNewestState(files, appPath);
  if (!state) return {};
  const auto untrusted = [&](const std::string& id) {
    return std::find(trusted.begin(), trusted.end(), id) == trusted.end();
  };
  // One untrusted signer is enough: signed by A and B with only A trusted, the state goes.
  // `keysChanged` counts only when no signers are recorded.
  const bool forget = state->signedBy
                          ? std::any_of(state->signedBy->begin(), state->signedBy->end(), untrusted)
                          : keysChanged;
  if (!forget) return {};
  // The whole state file goes, not just its PUBLISHED; `state` was read before, so the message can
  // still name the date.
  files.Delete(appPath + kStateFileName);
  return "forgot PUBLISHED=" + FormatListDate(state->published) +
         (state->signedBy ? ": a key that signed it is no longer trusted"
                          : ": the keys that sign lists changed, and it does not say whose it was");
}
