// A build without libzstd: it lists whole files only.
#include "publish/Patches.h"
#include "publish/Refusal.h"

void CheckPatchSources(const std::vector<std::string>& dirs) {
  if (!dirs.empty())
    throw ERefusal("--patch-from: this build of updater-publish has no zstd and makes no patches");
}

std::vector<std::string> MakePatches(const TPatchJob&, const std::vector<TReleaseFile>&,
                                     std::vector<TListEntry>&, std::ostream&) {
  return {};
}
