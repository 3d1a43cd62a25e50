#pragma once
// Other processes: whether the host application still runs, and starting it again.
#include <cstdint>
#include <string>
#include <vector>

// True while the process exists and has not ended (a zombie has ended).
bool ProcessRunning(int64_t pid);
// Starts `argv` (looked up on PATH) in a session of its own, with standard input from
// /dev/null, and does not wait for it. Returns an empty text, or why it could not start.
std::string StartDetached(const std::vector<std::string>& argv);
