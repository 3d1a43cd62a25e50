#pragma once
// Reading and writing whole files, with errors that name the path and the system's reason.
#include <string>

#include "trust/Sha256.h"

std::string ReadWholeFile(const std::string& path);
// Size and SHA-256 of a file, read in large blocks.
struct TFileDigest {
  std::int64_t size = 0;
  TSha256Digest sha256{};
};
TFileDigest DigestFile(const std::string& path);
// Writes `content` to a new file beside `path`, flushes it and renames it over `path`, so that
// a reader never sees half a file.
void ReplaceFile(const std::string& path, const std::string& content);
