/*
 * Narrows the patches a list offers in two ways: by whether the work file's name can be used, and
 * by the digest of the copy already installed.
 */
#include "engine/PatchChoice.h"

#include <set>

#include "core/GlobalFunction.h"
#include "engine/RunFiles.h"

void DropUnusablePatches(const std::vector<std::unique_ptr<TDownloadFileInfo>>& entries,
                         TRunFiles& files) {
  std::set<std::string> names;
  // Every name is collected before the first patch is judged, so a clash with an entry later in
  // the list is found too.
  for (const auto& e : entries) names.insert(files.NameKey(GetUrlFileName(e->URL())));
  for (const auto& e : entries) {
    if (e->Patches().empty()) continue;
    const std::string work = GetUrlFileName(e->URL()) + ".patch";
    if (!files.NameFits(work) || names.count(files.NameKey(work))) e->SetPatches({});
  }
}

bool HoldsOrChoosePatch(TRunFiles& files, const std::string& path, TDownloadFileInfo& entry) {
  // An entry without a check is never reported as held.
  if (entry.Patches().empty() || !entry.Check())
    return entry.Check() && files.Holds(path, *entry.Check());
  const auto digest = files.Digest(path);
  // A system that cannot tell the digest checks as it always has, and moves the file whole.
  if (!digest) return files.Holds(path, *entry.Check());
  if (*digest == entry.Check()->sha256) return true;
  entry.UsePatch(PatchFrom(entry.Patches(), *digest));
  return false;
}
