#pragma once
// The program's modes on Windows: the runs without a window, the rollback and the window.
#include "cli/CommandLine.h"

// --check and --quiet: a run reported on the console. Returns the exit code.
int RunWindowless(const TCommandLine& cl);
// --rollback: puts the previous copies back.
int RunRollback();
// No arguments, or --start: the window. Returns the exit code.
int RunWindowed(const TCommandLine& cl);
