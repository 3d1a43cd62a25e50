#pragma once
// The program's modes on Windows: the runs without a window, the rollback and the window.
#include <functional>
#include <string>
#include <vector>

#include "app/win32/Elevation.h"
#include "cli/CommandLine.h"
#include "core/RunPlace.h"
#include "engine/RunPlatform.h"

class TWin32ProcessWatch;

// --wait: the handle on the application's process is opened before anything else, before the
// process could end and its id go to another. Empty when the run may go on (the process is
// watched, or has ended already); otherwise why the process cannot be waited for, and then
// the mode says so on standard error and exits 64 (ExitBadUsage) before any request.
std::string UnkeptWait(const TCommandLine& cl, TWin32ProcessWatch& processes);
// --check and --quiet: a run reported on the console. Returns the exit code.
int RunWindowless(const TCommandLine& cl);
// --rollback: puts the previous copies back.
int RunRollback();
// --channel NAME: the channel the installation follows.
int RunChooseChannel(const TCommandLine& cl);
// No arguments, or --start: the window, started again elevated where the application's
// directory needs it (`args` are the program's own; `elevatedCopy`: this is that copy).
// Returns the exit code.
int RunWindowed(const TCommandLine& cl, const std::vector<std::string>& args, bool elevatedCopy);
// The window, idle or (cl.Mode Start) already at work, until it closes. Returns the exit code
// of the run's outcome; 1, said on stderr, when no window can be made.
int RunWin32Window(TRunPlatform platform, const TRunPlace& place, const TCommandLine& cl);

// What the window mode needs of the system; the tests give their own.
struct TWindowedSystem {
  TElevationSystem elevation;
  std::function<int()> window;  // the window in this process, after a --wait check: exit code
  // Starts the host's command again; `code` is the run's exit code.
  std::function<void(const std::vector<std::string>& command, int code)> relaunch;
};
int RunWindowed(const TCommandLine& cl, const std::vector<std::string>& args, bool elevatedCopy,
                const TWindowedSystem& system);
