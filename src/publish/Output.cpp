// Whole files over the system's block reads.
#include "publish/Output.h"

std::string ReadWholeFile(const std::string& path) {
  std::string content;
  ReadFileBlocks(path, [&](const char* data, std::size_t size) { content.append(data, size); });
  return content;
}

// Size is counted from the very blocks that are hashed, so both fields describe the same bytes; an
// empty file gives 0 and the hash of no input.
TFileDigest DigestFile(const std::string& path) {
  TSha256 hash;
  TFileDigest digest;
  ReadFileBlocks(path, [&](const char* data, std::size_t size) {
    hash.Update(data, size);
    digest.size += static_cast<std::int64_t>(size);
  });
  digest.sha256 = hash.Final();
  return digest;
}
