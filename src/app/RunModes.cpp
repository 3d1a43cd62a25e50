/*
 * Runs each mode on the Linux platform with the place from ProcessPlace, and hands back an exit
 * code. The --start window and the windowless run both end in Relaunch, which may start the host's
 * command. The idle window, the rollback and the channel choice do not go through it.
 */
#include "app/RunModes.h"

#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/ProcessPaths.h"
#include "cli/ChannelMode.h"
#include "cli/ConsoleModes.h"
#include "cli/ExitCode.h"
#include "platform/LinuxPlatform.h"
#include "platform/posix/Processes.h"
#include "ui/qt/Main.h"

namespace {

// Starts the host application again once the run has ended, telling it the run's exit code.
int Relaunch(const TCommandLine& cl, int code) {
  if (!RelaunchesAfter(cl, code)) return code;
  const std::string error = StartDetached(cl.Relaunch, AppPath, RelaunchSetting(code));
  // A failed start is only reported: the caller still gets the run's own code.
  if (!error.empty()) std::fprintf(stderr, "cannot relaunch %s\n", error.c_str());
  return code;
}

int RunStarted(const TCommandLine& cl) {
  TfrmMain form(LinuxPlatform(), ProcessPlace());
  form.Run().SetWaitPid(cl.WaitPid);
  form.show();
  // A zero timer fires only once exec below is processing events, so the run begins with the pid
  // set and show already called.
  QTimer::singleShot(0, &form, &TfrmMain::btnUpdateClick);
  QApplication::exec();
  return Relaunch(cl, WindowExitCode(form.Run().Outcome()));
}

}  // namespace

int RunWindowless(const TCommandLine& cl) {
  const TRunOutcome outcome =
      RunOnConsole(LinuxPlatform(), ProcessPlace(), cl, ::isatty(STDERR_FILENO) == 1);
  return Relaunch(cl, ExitCode(outcome));
}

int RunWindowed(const TCommandLine& cl) {
  if (cl.Mode == TRunMode::Start) return RunStarted(cl);
  TfrmMain frmMain(LinuxPlatform(), ProcessPlace());
  frmMain.show();
  QApplication::exec();
  return WindowExitCode(frmMain.Run().Outcome());  // the same codes as every other mode
}

int RunChooseChannel(const TCommandLine& cl) {
  return ChooseChannelOnConsole(LinuxPlatform(), ProcessPlace(), cl.Channel);
}

int RunRollback() {
  return RollBackOnConsole(LinuxPlatform(), ProcessPlace());
}
