#pragma once
// The updater's command line, for host applications that start it. Without arguments the
// program is the window that waits for a click.
#include <cstdint>
#include <string>
#include <vector>

enum class TRunMode {
  Window,    // no arguments: the window, waiting for a click
  Start,     // the window, already running the update
  Check,     // no window: is there a newer version?
  Quiet,     // no window: the whole update, unattended
  Rollback,  // no window: puts back the previous copies a stopped run kept
  Channel,   // no window: chooses the channel the installation follows
  Help,
  Version,
};

// What the process returns; the same in every mode.
enum TExitCode : int {
  ExitUpToDate = 0,
  ExitFailed = 1,
  ExitUpdateAvailable = 2,
  ExitUpdated = 3,
  ExitCancelled = 4,      // cancelled, or stopped at a question answered "否"
  ExitPartlyUpdated = 5,  // "升级成功" with an entry left out; the next run repairs it
  ExitBadUsage = 64,
};

struct TCommandLine {
  TRunMode Mode = TRunMode::Window;
  bool Yes = false;     // --quiet answers the question "是" instead of "否"
  int64_t WaitPid = 0;  // --wait: swap nothing until this process has exited; 0 for none
  bool Notes = false;   // --check prints the release's notes after the version line
  // --if-older-than: a check within this many hours of the last successful one asks the
  // server nothing; 0 for none.
  int64_t IfOlderThanHours = 0;
  std::vector<std::string> Relaunch;  // --relaunch -- CMD...: started again once the run ends
  std::string Error;                  // not empty: bad usage, and why
  bool Json = false;                  // --check answers with one JSON object
  std::string Channel;                // --channel NAME
};

// What tells a relaunched command how the run ended: "UPDATER_EXIT=CODE", for its environment.
std::string RelaunchSetting(int code);

// Whether --relaunch starts its command after a run that exits with `code`: after an update;
// with --wait after every end, since the host quit so that the run could go on without it.
bool RelaunchesAfter(const TCommandLine& cl, int code);

// Reads the arguments after the program's name.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);
// The text of --help.
std::string Usage(const std::string& program);
