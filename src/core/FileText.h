#pragma once
// A whole file read into memory, or why it could not be.
#include <optional>
#include <string>

struct TFileText {
  std::optional<std::string> text;  // the file's bytes; nothing when it could not be read
  std::string error;                // then the path and the system's reason
};
