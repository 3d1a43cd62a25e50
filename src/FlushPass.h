#pragma once
// The one flush before the first swap: every complete download is put on disk and closed.
#include <functional>
#include <vector>

#include "platform/Files.h"

// Flushes and closes each file, several at once: flushes that wait together let the disk
// take their writes and cache flushes in one go, where one after another each waits alone.
// `wait` runs on the calling thread until all are done (it lets the window take its events).
// The result says, file by file, whether it reached the disk; a null file gives false.
std::vector<bool> FlushAndClose(const std::vector<TFileStream*>& files,
                                const std::function<void()>& wait);
