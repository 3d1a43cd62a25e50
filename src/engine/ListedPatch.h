#pragma once
// The patches an update list offers for one entry: PATCHn_k (URL), PATCHFROMn_k (the SHA-256 of
// the installed file it applies to), PATCHSIZEn_k and PATCHSHA256n_k (the patch's own size and
// hash), for k = 1..8.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trust/FileCheck.h"

class TMemIniFile;

// The most patches one entry may list.
constexpr int kMaxPatches = 8;
// The largest file a patch is applied for: the decoder's window covers at most 2 GiB.
constexpr int64_t kMaxPatchedSize = int64_t{1} << 31;

struct TListedPatch {
  std::string url;
  TSha256Digest from{};  // the installed file it applies to
  TFileCheck check;      // the patch's own bytes
};

// Entry `index`'s usable patches in list order: none unless `entry` (its SIZEn and SHA256n) is
// given and at most 2 GiB, and only those whose four keys are all there and valid.
std::vector<TListedPatch> ReadListedPatches(const TMemIniFile& list, const std::string& index,
                                            const std::optional<TFileCheck>& entry);

// The patch among `patches` that applies to an installed file of digest `installed`, if any.
const TListedPatch* PatchFrom(const std::vector<TListedPatch>& patches,
                              const TSha256Digest& installed);
