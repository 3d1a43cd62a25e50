#pragma once
// The program's modes on Windows: the runs without a window, the rollback and the window.
#include <string>
#include <vector>

#include "cli/CommandLine.h"

// --check and --quiet: a run reported on the console. Returns the exit code.
int RunWindowless(const TCommandLine& cl);
// --rollback: puts the previous copies back.
int RunRollback();
// No arguments, or --start: the window, started again elevated where the application's
// directory needs it (`args` are the program's own; `elevatedCopy`: this is that copy).
// Returns the exit code.
int RunWindowed(const TCommandLine& cl, const std::vector<std::string>& args, bool elevatedCopy);
