// The Windows program: a GUI-subsystem updater.exe whose console modes write to the console
// that started it.
#include <windows.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/ProcessPaths.h"
#include "app/win32/Arguments.h"
#include "app/win32/Console.h"
#include "app/win32/Elevation.h"
#include "app/win32/WindowsModes.h"
#include "cli/CommandLine.h"
#include "platform/win32/process/ProgramPath.h"

namespace {

constexpr char kProgram[] = "updater.exe";

bool ConsoleMode(TRunMode mode) {
  return mode == TRunMode::Check || mode == TRunMode::Quiet || mode == TRunMode::Help ||
         mode == TRunMode::Version || mode == TRunMode::Rollback || mode == TRunMode::Channel;
}

int Run() {
  // Numbers in the user's format, as the Linux program has them through Qt: the rate reads
  // "20,8KB/S" under a German locale. Only the numeric part: text stays UTF-8 throughout.
  std::setlocale(LC_NUMERIC, "");
  std::vector<std::string> args = Utf8Arguments();
  const bool elevatedCopy = TakeElevatedMarker(args);
  const TCommandLine cl = ParseCommandLine(args);
  if (!cl.Error.empty() || ConsoleMode(cl.Mode)) UseParentConsole();
  if (!cl.Error.empty()) {
    std::fprintf(stderr, "%s: %s\n\n%s", kProgram, cl.Error.c_str(), Usage(kProgram).c_str());
    return ExitBadUsage;
  }
  if (cl.Mode == TRunMode::Help) {
    std::fputs(Usage(kProgram).c_str(), stdout);
    return ExitUpToDate;
  }
  if (cl.Mode == TRunMode::Version) {
    std::printf("updater %s\n", UPDATER_VERSION);
    return ExitUpToDate;
  }
  SetProgramPath(ProgramPath());
  if (cl.Mode == TRunMode::Rollback) return RunRollback();
  if (cl.Mode == TRunMode::Channel) return RunChooseChannel(cl);
  if (cl.Mode == TRunMode::Check || cl.Mode == TRunMode::Quiet) return RunWindowless(cl);
  return RunWindowed(cl, args, elevatedCopy);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int code = ExitFailed;
  try {
    code = Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "updater: %s\n", e.what());
  }
  std::fflush(stdout);
  std::fflush(stderr);
  return code;
}
