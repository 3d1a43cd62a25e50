#include "engine/ListedPatch.h"

#include "core/IniFile.h"

std::vector<TListedPatch> ReadListedPatches(const TMemIniFile& list, const std::string& index,
                                            const std::optional<TFileCheck>& entry) {
  std::vector<TListedPatch> patches;
  if (!entry || entry->size > kMaxPatchedSize) return patches;
  for (int k = 1; k <= kMaxPatches; ++k) {
    const std::string key = index + "_" + std::to_string(k);
    std::string url = list.ReadString("UPDATEFILE", "PATCH" + key);
    const auto from = ParseSha256(list.ReadString("UPDATEFILE", "PATCHFROM" + key));
    const auto check = ParseFileCheck(list.ReadString("UPDATEFILE", "PATCHSIZE" + key),
                                      list.ReadString("UPDATEFILE", "PATCHSHA256" + key));
    if (url.empty() || !from || !check) continue;
    patches.push_back({std::move(url), *from, *check});
  }
  return patches;
}

const TListedPatch* PatchFrom(const std::vector<TListedPatch>& patches,
                              const TSha256Digest& installed) {
  for (const TListedPatch& patch : patches)
    if (patch.from == installed) return &patch;
  return nullptr;
}
