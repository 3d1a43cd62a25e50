#pragma once
// A file operation that failed, with the path and the system's reason, and the one write loop
// that every file writer shares.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // "WHAT "PATH": the system's reason for `err`".
  EFileError(const std::string& what, const std::string& path, int err);
};

// Writes all of `size` bytes at offset `at`, going on after partial writes and interruptions.
// 0, or the errno that stopped it.
int WriteAllAt(int fd, const char* data, std::size_t size, int64_t at);
