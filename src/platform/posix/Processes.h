#pragma once
// Other processes: when one started, and starting the host application again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// When process `pid` started, in clock ticks since boot; none when no such process exists or
// it has ended (a zombie has ended). A later process of the same id starts later.
std::optional<uint64_t> ProcessStartTime(int64_t pid);
// Starts `argv` in a session of its own, in directory `dir` (which ends with '/'), with
// standard input from /dev/null, and does not wait for it. A command with a '/' that is not
// absolute is taken from `dir`; a bare name is looked up on PATH, as a shell does. Its
// environment is this process's with `setting` ("NAME=value", when not empty) in place of any
// NAME of its own. Returns an empty text, or why it could not start.
std::string StartDetached(const std::vector<std::string>& argv, const std::string& dir,
                          const std::string& setting = {});
