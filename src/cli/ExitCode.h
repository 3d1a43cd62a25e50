#pragma once
// The process's exit code for how a run ended; the same on every platform and in every mode.
#include "engine/RunObserver.h"

int ExitCode(TRunOutcome outcome);
// A window's exit code: its last run's outcome, as the command line gives it; a window closed
// before any run ended exits 0, since nothing failed.
int WindowExitCode(TRunOutcome lastOutcome);
