#pragma once
// Whether a file already on disk is the one an update list describes, so it needs no download.
#include <string>

#include "trust/FileCheck.h"

// True when `path` is a regular file, not a link, of exactly the promised size and SHA-256.
// The digest is read from the file's note when the note was made for the file as it stands;
// otherwise the file is read, and a matching digest is noted for the next run.
bool HoldsFile(const std::string& path, const TFileCheck& check);
// The SHA-256 of the regular file `path`, not a link, whatever its size: from its note as
// HoldsFile takes it, else read and noted the same way. Nothing when it cannot be read.
std::optional<TSha256Digest> InstalledDigest(const std::string& path);
