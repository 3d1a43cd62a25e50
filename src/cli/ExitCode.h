#pragma once
// The process's exit code for how a run ended; the same on every platform and in every mode.
#include "engine/RunObserver.h"

int ExitCode(TRunOutcome outcome);
