#pragma once
// A regular file mapped read-only: a patch's source and the patch itself are read where they
// lie, and the kernel pages them in and out as the decoder needs them.
#include <memory>
#include <string>

#include "engine/RunFiles.h"

// `path` (a regular file, not a link) mapped; nullptr, with the path and the reason in `why`.
std::unique_ptr<TMappedFile> MapFile(const std::string& path, std::string& why);
