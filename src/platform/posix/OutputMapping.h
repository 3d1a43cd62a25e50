#pragma once
// A new work file mapped for writing (MAP_SHARED): a decoder makes the file in place, its pages
// are the page cache's and leave the process once written, and the file's own fsync puts them
// on disk.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/RunFiles.h"

// The file open as `fd` at `path` (which it does not own), grown to `room` bytes reserved on
// disk and mapped; `ended` hears the size its mapping ends with. nullptr, with the path and the
// reason in `why`, when the room cannot be reserved or the file mapped.
std::unique_ptr<TOutputMapping> MapOutputFile(int fd, const std::string& path, int64_t room,
                                              std::function<void(int64_t)> ended, std::string& why);
