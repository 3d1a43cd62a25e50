#pragma once
// Patches as one plain zstd frame whose reference prefix is the installed file (what
// `zstd --patch-from` makes), decoded by libzstd.
#include "engine/PatchDecoding.h"

// The largest window a patch may ask for: 2 GiB, as for the largest file given a patch.
constexpr int kPatchWindowLogMax = 31;

class TZstdPatchDecoder : public TPatchDecoder {
 public:
  std::unique_ptr<TPatchDecode> Start(std::string_view reference, std::string_view patch,
                                      std::span<char> output) override;
};
