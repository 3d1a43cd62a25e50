#pragma once
#include <stdexcept>

// Why the tool writes nothing: the release or the command line is not one it can publish.
class ERefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
