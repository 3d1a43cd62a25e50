// The modes on the Windows bindings, reusing the console presenter and the exit codes.
#include "app/win32/WindowsModes.h"

#include <cstdio>

#include "app/win32/Console.h"
#include "app/win32/Relaunch.h"
#include "cli/ConsolePresenter.h"
#include "cli/ExitCode.h"
#include "core/GlobalFunction.h"
#include "engine/Rollback.h"
#include "engine/UpdateRun.h"
#include "platform/WindowsPlatform.h"
#include "platform/win32/Win32System.h"
#if __has_include("ui/win32/MainWindow.h")
#include "ui/win32/MainWindow.h"
#else
#include "app/win32/NoWindow.h"
#endif

namespace {

// Starts the host application again after a successful update, once the run has ended.
void Relaunch(const TCommandLine& cl, int code) {
  if ((code != ExitUpdated && code != ExitPartlyUpdated) || cl.Relaunch.empty()) return;
  const std::string error = StartDetached(cl.Relaunch, AppPath);
  if (!error.empty()) std::fprintf(stderr, "cannot relaunch %s\n", error.c_str());
}

// The handle on the application's process is opened now, before it could end and its id be
// given to another process.
void WatchHost(const TCommandLine& cl) {
  if (cl.WaitPid != 0) WindowsSystem().Watch(cl.WaitPid);
}

}  // namespace

int RunWindowless(const TCommandLine& cl) {
  WatchHost(cl);
  const TRunPlatform platform = WindowsPlatform();
  TConsolePresenter console(stderr, ErrorIsConsole(), cl.Yes, platform.clock);
  TUpdateRun run(platform, console);
  run.SetCheckOnly(cl.Mode == TRunMode::Check);
  run.SetUnattended(true);
  run.SetWaitPid(cl.WaitPid);
  if (run.Execute()) run.StopUpdate();
  const TRunOutcome outcome = run.Outcome();
  if (cl.Mode == TRunMode::Check && outcome == TRunOutcome::UpdateAvailable)
    std::printf("update available: %s\n", run.GetVersion(run.ListFile).c_str());
  if (cl.Mode == TRunMode::Check && outcome == TRunOutcome::UpToDate) std::printf("up to date\n");
  std::fflush(stdout);
  const int code = ExitCode(outcome);
  Relaunch(cl, code);
  return code;
}

int RunRollback() {
  TRunFiles& files = WindowsPlatform().files;
  TRunLog log(files);
  log.SetPath(LogFilePath(ConfigFile, AppPath));
  const TRollbackResult result = RollBack(files, log);
  if (result.locked) {
    std::fprintf(stderr, "另一个升级正在进行中\n");
    return ExitFailed;
  }
  for (const std::string& name : result.restored)
    std::fprintf(stderr, "restored %s\n", name.c_str());
  for (const std::string& why : result.failures)
    std::fprintf(stderr, "not restored %s\n", why.c_str());
  if (result.restored.empty() && result.failures.empty())
    std::fprintf(stderr, "nothing to roll back\n");
  return result.failures.empty() ? ExitUpToDate : ExitFailed;
}

int RunWindowed(const TCommandLine& cl) {
  WatchHost(cl);
  const int code = RunWin32Window(WindowsPlatform(), cl);
  Relaunch(cl, code);
  return code;
}
