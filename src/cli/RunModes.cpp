/*
 * Chooses and runs a mode on top of Qt. RunMode opens a window that waits, opens one that starts
 * at once, or runs the same form unseen with a console presenter in place of its window. The last
 * two relaunch the host's command and then turn the form's outcome into the exit code, while the
 * waiting window returns what the event loop returns. RunRollback stands apart and needs no form.
 */
#include "cli/RunModes.h"

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "GlobalFunction.h"
#include "Main.h"
#include "Rollback.h"
#include "cli/ConsolePresenter.h"
#include "platform/Dialogs.h"
#include "platform/Processes.h"

namespace {

int ExitCode(TRunOutcome outcome) {
  switch (outcome) {
    case TRunOutcome::UpToDate:
      return ExitUpToDate;
    case TRunOutcome::UpdateAvailable:
      return ExitUpdateAvailable;
    case TRunOutcome::Updated:
      return ExitUpdated;
    case TRunOutcome::PartlyUpdated:
      return ExitPartlyUpdated;
    case TRunOutcome::Cancelled:
      return ExitCancelled;
    case TRunOutcome::None:
    case TRunOutcome::Failed:
      break;
  }
  return ExitFailed;
}

// Starts the host application again after a successful update, once the run has ended.
void Relaunch(const TCommandLine& cl, TRunOutcome outcome) {
  const bool updated = outcome == TRunOutcome::Updated || outcome == TRunOutcome::PartlyUpdated;
  if (!updated || cl.Relaunch.empty()) return;
  // An empty text means the command was started. A failure is only reported, and the exit code
  // still tells how the update ended.
  const std::string error = StartDetached(cl.Relaunch);
  if (!error.empty()) std::fprintf(stderr, "cannot relaunch %s\n", error.c_str());
}

int RunWindowless(const TCommandLine& cl) {
  // Standard error is the stream tested because the progress is drawn there; redirecting standard
  // output does not change it.
  TConsolePresenter console(stderr, ::isatty(STDERR_FILENO) == 1, cl.Yes);
  // An error that leaves the run is shown as the window would show it, in words only.
  SetDialogFunction([](const TDialogRequest& r) {
    std::fprintf(stderr, "%s\n", r.Text.c_str());
    // Nobody can answer a dialog here, so a question gets No and other dialogs count as
    // acknowledged.
    return r.Kind == TDialogKind::YesNo ? TDialogResult::No : TDialogResult::Ok;
  });
  TfrmMain form;  // never shown
  form.SetPresenter(&console);
  form.SetCheckOnly(cl.Mode == TRunMode::Check);
  form.SetUnattended(true);
  form.SetWaitPid(cl.WaitPid);
  form.btnUpdateClick();
  // Read as soon as the click returns, so without a window btnUpdateClick must not return before
  // the run has ended.
  const TRunOutcome outcome = form.Outcome();
  if (cl.Mode == TRunMode::Check && outcome == TRunOutcome::UpdateAvailable)
    std::printf("update available: %s\n", form.GetVersion(form.ListFile).c_str());
  if (cl.Mode == TRunMode::Check && outcome == TRunOutcome::UpToDate) std::printf("up to date\n");
  // Puts the verdict out before Relaunch can start another program.
  std::fflush(stdout);
  Relaunch(cl, outcome);
  return ExitCode(outcome);
}

int RunStarted(const TCommandLine& cl, QApplication& app) {
  TfrmMain form;
  form.SetWaitPid(cl.WaitPid);
  form.show();
  // A zero timer fires only once the event loop runs, so the update begins inside app.exec() and
  // not before it.
  QTimer::singleShot(0, &form, &TfrmMain::btnUpdateClick);
  app.exec();
  Relaunch(cl, form.Outcome());
  return ExitCode(form.Outcome());
}

}  // namespace

int RunRollback() {
  TRunLog log;
  log.SetPath(LogFilePath(ConfigFile, AppPath));
  const TRollbackResult result = RollBack(log);
  // Without the lock nothing was tried, so this ends before the lines that report on single files.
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

int RunMode(const TCommandLine& cl, QApplication& app) {
  if (cl.Mode == TRunMode::Start) return RunStarted(cl, app);
  if (cl.Mode == TRunMode::Check || cl.Mode == TRunMode::Quiet) return RunWindowless(cl);
  // Modes not tested above end up here with a waiting window, so a caller must settle Rollback,
  // Help and Version before calling this.
  TfrmMain frmMain;
  frmMain.show();
  return QApplication::exec();
}
