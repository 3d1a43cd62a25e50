#pragma once
// One run at a time per application directory: a lock file of the updater's own, held open
// with no sharing for the whole run.
#include <optional>
#include <string>

#include "platform/win32/files/FileHandle.h"

// Opens `path` (absolute), creating it when missing, with no sharing: while the handle lives,
// every other open fails. nullopt when another run holds it. Throws TWin32Error naming the
// path when the name is a directory, a link (to nothing too, which is never followed to make
// what it names) or a file with other names, or cannot be opened.
std::optional<TFileHandle> TryLock(const std::string& path);
