#pragma once
// Small files of the updater's own, read and written whole.
#include <cstddef>
#include <optional>
#include <string>

// The whole content of a regular file at `path`, not following a symlink and not waiting on a
// FIFO; nothing when there is none, it holds more than `limit` bytes or it cannot be read.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit);
// Writes `text` to the new file `work`, flushes it and renames it over `path`: whatever held
// that name is replaced, never written through. Throws EFileError with the path and reason.
void WriteFileWhole(const std::string& path, const std::string& work, const std::string& text);
