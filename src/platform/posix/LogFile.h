#pragma once
// Appending to the vendor's log file without being led astray by what holds its name.
#include <cstdint>
#include <string>

// Appends "YYYY-MM-DD HH:MM:SS.mmm LINE\n" to the log at `path`, moving a log that would pass
// `limit` bytes to PATH.1 first. Only a regular file of one link is written. Empty, or why
// the line was not written.
std::string AppendLogLine(const std::string& path, const std::string& line, int64_t limit);
