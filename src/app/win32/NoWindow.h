#pragma once
// Stands in for the Win32 window in a build that has none yet.
#include "cli/CommandLine.h"
#include "core/RunPlace.h"
#include "engine/RunPlatform.h"

// Says "window not built" on standard error and returns 1.
int RunWin32Window(TRunPlatform platform, const TRunPlace& place, const TCommandLine& cl);
