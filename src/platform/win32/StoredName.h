#pragma once
// The name a directory stores for an entry, as a directory search finds it: the long name where
// a path gives a short one, in the case the entry was made with.
#include <optional>
#include <string>

// The stored name of the last part of `path` (absolute, wide, without wildcards); nullopt when
// the search finds nothing there (under Wine, a host link to nothing is not found either).
std::optional<std::wstring> StoredName(const std::wstring& path);
