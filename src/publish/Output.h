#pragma once
// Reading and writing whole files, with errors that name the path and the system's reason.
#include <cstdint>
#include <functional>
#include <string>

#include "trust/Sha256.h"

std::string ReadWholeFile(const std::string& path);

// How much a read takes at once.
inline constexpr std::size_t kReadBlockSize = 1 << 20;
// Calls `each` with successive blocks of the file until its end.
void ReadFileBlocks(const std::string& path,
                    const std::function<void(const char* data, std::size_t size)>& each);
// Size and SHA-256 of a file, read in large blocks.
struct TFileDigest {
  std::int64_t size = 0;
  TSha256Digest sha256{};
};
TFileDigest DigestFile(const std::string& path);
// Writes `content` to a new file beside `path`, flushes it and renames it over `path`, so that
// a reader never sees half a file.
void ReplaceWholeFile(const std::string& path, const std::string& content);
// Calls `use` with the path of a new scratch file that holds `content`, and removes the file
// afterwards, whatever `use` does.
void WithScratchFile(const std::string& content,
                     const std::function<void(const std::string& path)>& use);
