// The modes on the Windows bindings, reusing the console presenter and the exit codes.
#include "app/win32/WindowsModes.h"

#include <cstdio>

#include "app/ProcessPaths.h"
#include "app/win32/Console.h"
#include "app/win32/Elevation.h"
#include "app/win32/Relaunch.h"
#include "cli/ConsoleModes.h"
#include "cli/ExitCode.h"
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

int RefuseWait(const std::string& refusal) {
  std::fprintf(stderr, "updater.exe: %s; nothing was updated\n", refusal.c_str());
  return ExitBadUsage;
}

}  // namespace

std::string UnkeptWait(const TCommandLine& cl, TWin32System& system) {
  return cl.WaitPid != 0 ? system.Refusal(cl.WaitPid) : std::string();
}

int RunWindowless(const TCommandLine& cl) {
  if (const std::string refusal = UnkeptWait(cl, WindowsSystem()); !refusal.empty())
    return RefuseWait(refusal);
  const int code = ExitCode(RunOnConsole(WindowsPlatform(), ProcessPlace(), cl, ErrorIsConsole()));
  Relaunch(cl, code);
  return code;
}

int RunRollback() {
  return RollBackOnConsole(WindowsPlatform(), ProcessPlace());
}

int RunWindowed(const TCommandLine& cl, const std::vector<std::string>& args, bool elevatedCopy) {
  if (ElevateIfNeeded(args, elevatedCopy, WindowsElevation(AppPath)) == TElevation::Started)
    return ExitUpToDate;
  if (const std::string refusal = UnkeptWait(cl, WindowsSystem()); !refusal.empty()) {
    UseParentConsole();  // as for a usage error: the host that started it reads why
    return RefuseWait(refusal);
  }
  const int code = RunWin32Window(WindowsPlatform(), ProcessPlace(), cl);
  Relaunch(cl, code);
  return code;
}
