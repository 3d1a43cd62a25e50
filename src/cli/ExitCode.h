#pragma once
// The process's exit code for how a run ended, the same for the window and the console.
#include "cli/CommandLine.h"
#include "engine/RunObserver.h"

int ExitCode(TRunOutcome outcome);
