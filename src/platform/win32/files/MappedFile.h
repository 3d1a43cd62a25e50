#pragma once
// A regular file mapped read-only (CreateFileMapping, MapViewOfFile): a patch's source and the
// patch itself are read where they lie, paged in and out by the system as the decoder needs.
#include <memory>
#include <string>

#include "engine/RunFiles.h"

// `path` (a regular file, not a reparse point) mapped; nullptr, with the path and the reason
// in `why`.
std::unique_ptr<TMappedFile> MapFile(const std::string& path, std::string& why);
