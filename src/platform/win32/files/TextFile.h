#pragma once
// Files the run reads whole: Config.ini, Updater.ini, the saved list.
#include <cstddef>
#include <optional>
#include <string>

#include "core/FileText.h"
#include "platform/win32/files/FileHandle.h"

// Reads up to `limit` + 1 bytes, so a file that grew past the limit is seen to.
std::optional<std::string> ReadUpTo(const TFileHandle& file, std::size_t limit);

// The whole content of the file on disk at `path`, a link followed as the C library's open
// follows it, of at most `limit` bytes; shared with writers as a text editor's reader is. A
// pipe, a device or a directory is refused. The error names the path and the reason.
TFileText ReadTextFile(const std::string& path, std::size_t limit);
