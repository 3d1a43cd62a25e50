#pragma once
// Starting the host application again after an update.
#include <string>
#include <vector>

// One command-line string that CommandLineToArgvW splits back into `args`.
std::wstring QuoteCommandLine(const std::vector<std::string>& args);
// Starts `args` detached, with `dir` (which ends with a separator) as its current directory; a
// relative path as the command is taken from `dir`. Its environment is this process's with
// `setting` ("NAME=value", when not empty) in place of any NAME of its own. Empty, or why it
// could not start.
std::string StartDetached(const std::vector<std::string>& args, const std::string& dir,
                          const std::string& setting = {});
