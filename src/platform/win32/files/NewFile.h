#pragma once
// Work files (NAME.bak, the saved list): always a new file of the updater's own.
#include <string>
#include <string_view>

#include "platform/win32/files/FileHandle.h"

// Removes whatever entry holds `path` (a link is removed, never followed; a hard link of an
// installed file is unlinked; a read-only leftover goes too; under Wine a host's link, to
// something or to nothing, goes as well), then creates the file with CREATE_NEW, so nothing
// that was there receives a byte. Others may read it, not write it.
TFileHandle CreateWorkFile(const std::string& path);
// Writes all of `data`; throws TWin32Error naming `path`.
void WriteAll(const TFileHandle& file, std::string_view data, const std::string& path);
// FlushFileBuffers: the copy is on disk before the first swap.
void FlushFile(const TFileHandle& file, const std::string& path);
