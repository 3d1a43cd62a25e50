#pragma once
// The runs without a window, the same on every platform: a check or a quiet update reported on
// the console, and the rollback.
#include "cli/CommandLine.h"
#include "core/RunPlace.h"
#include "engine/RunObserver.h"
#include "engine/RunPlatform.h"

// --check or --quiet on `platform` in the application directory of `place`, reported on standard
// error (redrawn in place when `terminal`), the check's verdict on standard output. Returns how the
// run ended.
TRunOutcome RunOnConsole(TRunPlatform platform, const TRunPlace& place, const TCommandLine& cl,
                         bool terminal);
// --rollback in the directory of `place` with the files of `platform`, each name put back or not
// and each work file removed on standard error. Returns the exit code: 1 when a previous copy could
// not be put back.
int RollBackOnConsole(TRunPlatform platform, const TRunPlace& place);
