#pragma once
// A file operation that failed, with the path and the system's reason.
#include <stdexcept>
#include <string>

class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // "WHAT "PATH": the system's reason for `err`" (an errno value).
  EFileError(const std::string& what, const std::string& path, int err);
};
