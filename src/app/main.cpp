#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ProcessPaths.h"
#include "app/RunModes.h"
#include "cli/CommandLine.h"
#include "core/ApplicationTitle.h"
#include "platform/posix/Memory.h"
#include "platform/posix/ProgramPath.h"
#include "platform/posix/RuntimeDir.h"
#include "ui/qt/EmbeddedFont.h"

int main(int argc, char** argv) {
  KeepFreedMemory();
  const TCommandLine cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!cl.Error.empty()) {
    std::fprintf(stderr, "%s: %s\n\n%s", argv[0], cl.Error.c_str(), Usage(argv[0]).c_str());
    return ExitBadUsage;
  }
  if (cl.Mode == TRunMode::Help) {
    std::fputs(Usage(argv[0]).c_str(), stdout);
    return ExitUpToDate;
  }
  if (cl.Mode == TRunMode::Version) {
    std::printf("updater %s\n", UPDATER_VERSION);
    return ExitUpToDate;
  }
  if (const std::string exe = ProgramPath(); !exe.empty())
    SetProgramPath(exe);
  else
    SetAppPath(CurrentDirectory());
  if (cl.Mode == TRunMode::Rollback) return RunRollback();
  if (cl.Mode == TRunMode::Channel) return RunChooseChannel(cl);
  // Qt sees only the program's name: the options are ours, not Qt's.
  int qtArgc = 1;
  // Without a window no display, platform plugin or font is needed, nor wanted: only the
  // event loop that the transfers run on.
  if (cl.Mode == TRunMode::Check || cl.Mode == TRunMode::Quiet) {
    QCoreApplication app(qtArgc, argv);
    QCoreApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));
    return RunWindowless(cl);
  }
  // Before the window's Qt: its platform start asks for the runtime directory.
  EnsureRuntimeDir();
  QApplication app(qtArgc, argv);
  QApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));
  UseEmbeddedFont();
  return RunWindowed(cl);
}
