#pragma once
// Files the run reads whole: Config.ini, Updater.ini, the saved list.
#include <cstddef>
#include <string>

#include "core/FileText.h"

// The whole content of the regular file at `path`, following a link, of at most `limit`
// bytes; a FIFO or device is opened without waiting and refused. The error names the path
// and the reason.
TFileText ReadTextFile(const std::string& path, std::size_t limit);
