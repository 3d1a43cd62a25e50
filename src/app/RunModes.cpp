#include "app/RunModes.h"

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "cli/ConsolePresenter.h"
#include "cli/ExitCode.h"
#include "core/GlobalFunction.h"
#include "engine/Rollback.h"
#include "engine/UpdateRun.h"
#include "platform/LinuxPlatform.h"
#include "platform/posix/Processes.h"
#include "ui/qt/Main.h"

namespace {

// Starts the host application again after a successful update, once the run has ended.
void Relaunch(const TCommandLine& cl, TRunOutcome outcome) {
  const bool updated = outcome == TRunOutcome::Updated || outcome == TRunOutcome::PartlyUpdated;
  if (!updated || cl.Relaunch.empty()) return;
  const std::string error = StartDetached(cl.Relaunch);
  if (!error.empty()) std::fprintf(stderr, "cannot relaunch %s\n", error.c_str());
}

int RunStarted(const TCommandLine& cl) {
  TfrmMain form(LinuxPlatform());
  form.Run().SetWaitPid(cl.WaitPid);
  form.show();
  QTimer::singleShot(0, &form, &TfrmMain::btnUpdateClick);
  QApplication::exec();
  Relaunch(cl, form.Run().Outcome());
  return ExitCode(form.Run().Outcome());
}

}  // namespace

int RunWindowless(const TCommandLine& cl) {
  const TRunPlatform platform = LinuxPlatform();
  TConsolePresenter console(stderr, ::isatty(STDERR_FILENO) == 1, cl.Yes, platform.clock);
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
  Relaunch(cl, outcome);
  return ExitCode(outcome);
}

int RunWindowed(const TCommandLine& cl) {
  if (cl.Mode == TRunMode::Start) return RunStarted(cl);
  TfrmMain frmMain(LinuxPlatform());
  frmMain.show();
  return QApplication::exec();
}

int RunRollback() {
  TRunFiles& files = LinuxPlatform().files;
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
