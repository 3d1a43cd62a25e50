#pragma once
// The names of the patches the tool writes beside a release's files.
#include <set>
#include <string>

#include "trust/Sha256.h"

// NAME.from-<64 hex digits of the installed file it applies to>.zst
std::string PatchName(const std::string& name, const TSha256Digest& from);
// Whether `name` is such a patch of one of `names`: not a file of the release itself.
bool IsPatchOfAny(const std::string& name, const std::set<std::string>& names);
