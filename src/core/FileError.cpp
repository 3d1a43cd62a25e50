#include "core/FileError.h"

#include <cstring>

EFileError::EFileError(const std::string& what, const std::string& path, int err)
    : std::runtime_error(what + " \"" + path + "\": " + std::strerror(err)) {}
