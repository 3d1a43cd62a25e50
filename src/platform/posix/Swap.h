#pragma once
// Swapping a downloaded copy in for an installed file, and putting the previous copy back,
// so that the installed name holds a whole file at every instant.
#include <string>

// Puts `copy` in the place of `installed`, keeping the previous copy as `old`; empty, or what
// failed and the system's reason, after which the installed file is back under its own name as
// far as the renames allow.
std::string SwapFileIn(const std::string& installed, const std::string& copy,
                       const std::string& old);
// Puts `old` back at `installed`; empty, or why it could not.
std::string PutFileBack(const std::string& old, const std::string& installed);
