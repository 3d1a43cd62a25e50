#pragma once
// The runs without a window, the same on every platform: a check or a quiet update reported on
// the console, and the rollback.
#include "cli/CommandLine.h"
#include "engine/RunObserver.h"
#include "engine/RunPlatform.h"

// --check or --quiet on `platform`, reported on standard error (redrawn in place when
// `terminal`), the check's verdict on standard output. Returns how the run ended.
TRunOutcome RunOnConsole(TRunPlatform platform, const TCommandLine& cl, bool terminal);
// --rollback with the files of `platform`, each name put back or not and each work file removed
// on standard error. Returns the exit code: 1 when a previous copy could not be put back.
int RollBackOnConsole(TRunPlatform platform);
