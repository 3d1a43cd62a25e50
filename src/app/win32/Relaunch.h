#pragma once
// Starting the host application again after an update.
#include <string>
#include <vector>

// One command-line string that CommandLineToArgvW splits back into `args`.
std::wstring QuoteCommandLine(const std::vector<std::string>& args);
// Starts `args` detached, with `dir` as its current directory; empty, or why it could not.
std::string StartDetached(const std::vector<std::string>& args, const std::string& dir);
