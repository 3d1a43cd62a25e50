#pragma once
// Opening a file that is exactly what its name says: a regular file of one name, never a link,
// junction or directory reached through it (under Wine, never a host's link either).
#include <optional>
#include <string>

#include "platform/win32/files/FileHandle.h"

struct TPlainFileInfo {
  long long size = 0;
};

// Opens `path` with `access` and `disposition` without following a reparse point; nullopt
// when nothing is there (for OPEN_EXISTING) or it is not a regular file (of one name, unless
// `anyLinks`). OPEN_ALWAYS never creates through a link to nothing. Throws TWin32Error with the
// path when the open fails for another reason, a missing directory among them where the
// disposition makes the file.
std::optional<TFileHandle> OpenPlainFile(const std::string& path, DWORD access, DWORD disposition,
                                         TPlainFileInfo* info = nullptr, bool anyLinks = false);
