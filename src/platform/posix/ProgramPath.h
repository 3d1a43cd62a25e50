#pragma once
// Where the running program is, as Linux tells it.
#include <string>

// The running executable's full path (/proc/self/exe), or empty when it cannot be found.
std::string ProgramPath();
// The current directory, or "./" when it cannot be found.
std::string CurrentDirectory();
