#pragma once
// A new work file mapped for writing (CreateFileMapping PAGE_READWRITE, MapViewOfFile): a
// decoder makes the file in place, in the system's file cache, and the file's own flush puts
// it on disk.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/RunFiles.h"

// The file open as `file` (for reading and writing; not owned) at `path`, its end set at `room`
// bytes and mapped; `ended` hears the size its mapping ends with. nullptr, with the path and
// the reason in `why`, when the room cannot be had or the file mapped.
std::unique_ptr<TOutputMapping> MapOutputFile(HANDLE file, const std::string& path, int64_t room,
                                              std::function<void(int64_t)> ended, std::string& why);
