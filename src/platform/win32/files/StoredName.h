#pragma once
// The name a directory stores for an entry, as a directory search finds it: the long name where
// a path gives a short one, in the case the entry was made with.
#include <optional>
#include <string>

// The stored name of the last part of `path` (absolute, wide, without wildcards); nullopt when
// the search finds nothing there (under Wine, a host link to nothing is not found either).
std::optional<std::wstring> StoredName(const std::wstring& path);

// Whether the system resolves the last part of `path` to an entry stored under another name,
// not merely in another case: a short name, in NTFS's form (NAME~1.TXT) or Wine's (LONG~LMQ.TXT),
// or any other alias the file system keeps.
bool ResolvesToAnotherName(const std::wstring& path);
