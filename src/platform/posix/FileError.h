#pragma once
// The one write loop that every file writer shares.
#include <cstddef>
#include <cstdint>

#include "core/FileError.h"

// Writes all of `size` bytes at offset `at`, going on after partial writes and interruptions.
// 0, or the errno that stopped it.
int WriteAllAt(int fd, const char* data, std::size_t size, int64_t at);
