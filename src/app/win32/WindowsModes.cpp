// The modes on the Windows bindings, reusing the console presenter and the exit codes.
#include "app/win32/WindowsModes.h"

#include <cstdio>
#include <memory>

#include "app/ProcessPaths.h"
#include "app/win32/Console.h"
#include "app/win32/Relaunch.h"
#include "cli/ChannelMode.h"
#include "cli/ConsoleModes.h"
#include "cli/ExitCode.h"
#include "platform/WindowsPlatform.h"
#include "platform/win32/process/Win32ProcessWatch.h"
#include "ui/win32/MainWindow.h"

namespace {

// Starts the host application again once the run has ended, telling it the run's exit code.
void StartHost(const std::vector<std::string>& command, int code) {
  const std::string error = StartDetached(command, AppPath, RelaunchSetting(code));
  if (!error.empty()) std::fprintf(stderr, "cannot relaunch %s\n", error.c_str());
}

int Relaunch(const TCommandLine& cl, int code) {
  // The code is returned unchanged whether or not the host is started, and a failed start does not
  // alter it either.
  if (RelaunchesAfter(cl, code)) StartHost(cl.Relaunch, code);
  return code;
}

int RefuseWait(const std::string& refusal) {
  std::fprintf(stderr, "updater.exe: %s; nothing was updated\n", refusal.c_str());
  return ExitBadUsage;
}

}  // namespace

// A WaitPid of 0 means there is no process to wait for, so the watch is not asked and the empty
// result lets the run go on.
std::string UnkeptWait(const TCommandLine& cl, TWin32ProcessWatch& processes) {
  return cl.WaitPid != 0 ? processes.Refusal(cl.WaitPid) : std::string();
}

int RunWindowless(const TCommandLine& cl) {
  // A refusal returns here without passing through Relaunch, so the host's command is not started.
  if (const std::string refusal = UnkeptWait(cl, WindowsProcessWatch()); !refusal.empty())
    return RefuseWait(refusal);
  // The run is an argument of Relaunch, so it has ended before the host can be started again.
  return Relaunch(cl,
                  ExitCode(RunOnConsole(WindowsPlatform(), ProcessPlace(), cl, ErrorIsConsole())));
}

int RunRollback() {
  return RollBackOnConsole(WindowsPlatform(), ProcessPlace());
}

int RunChooseChannel(const TCommandLine& cl) {
  return ChooseChannelOnConsole(WindowsPlatform(), ProcessPlace(), cl.Channel);
}

int RunWindowed(const TCommandLine& cl, const std::vector<std::string>& args, bool elevatedCopy) {
  // Called only when no elevated copy ran. It holds cl by reference, which is sound because the
  // call below uses it before this function returns.
  const auto window = [&cl] {
    if (const std::string refusal = UnkeptWait(cl, WindowsProcessWatch()); !refusal.empty()) {
      UseParentConsole();  // as for a usage error: the host that started it reads why
      return RefuseWait(refusal);
    }
    return RunWin32Window(WindowsPlatform(), ProcessPlace(), cl);
  };
  return RunWindowed(cl, args, elevatedCopy, {WindowsElevation(AppPath), window, StartHost});
}

int RunWin32Window(TRunPlatform platform, const TRunPlace& place, const TCommandLine& cl) {
  // Declared outside the try so that only a failure to make the window becomes ExitFailed here; an
  // exception from the calls further down goes on to the caller.
  std::unique_ptr<TMainWindow> window;
  try {
    window = std::make_unique<TMainWindow>(platform, place);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "updater: no window: %s\n", error.what());
    return ExitFailed;
  }
  // Set before StartRun, so that the run knows from its beginning which process to wait for.
  window->Run().SetWaitPid(cl.WaitPid);
  window->Show();
  if (cl.Mode == TRunMode::Start) window->StartRun();
  window->MessageLoop();
  return WindowExitCode(window->Run().Outcome());
}

int RunWindowed(const TCommandLine& cl, const std::vector<std::string>& args, bool elevatedCopy,
                const TWindowedSystem& system) {
  const TElevationResult elevation = ElevateIfNeeded(args, elevatedCopy, system.elevation);
  // Only Started skips the window: an elevated copy that ended with 0 makes code 0 here. Declined
  // and Failed open the window in this process just as NotNeeded does.
  const int code = elevation.outcome == TElevation::Started ? elevation.exitCode : system.window();
  // Reached on both paths. After an elevated run this copy's cl still holds the host's command,
  // which the elevated copy was not given.
  if (RelaunchesAfter(cl, code)) system.relaunch(cl.Relaunch, code);
  return code;
}
