/*
 * Runs the updater from its command line and returns the exit code. Usage errors, help and version
 * are answered before any global setup, and a rollback runs before Qt is started. The other modes
 * get a QApplication and go on in RunMode.
 */
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "ApplicationTitle.h"
#include "EmbeddedFont.h"
#include "GlobalFunction.h"
#include "cli/CommandLine.h"
#include "cli/RunModes.h"
#include "platform/Memory.h"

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
  InitGlobalFunction();
  if (cl.Mode == TRunMode::Rollback) return RunRollback();
  // Without a window no display is needed, nor wanted.
  if (cl.Mode == TRunMode::Check || cl.Mode == TRunMode::Quiet)
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees only the program's name: the options are ours, not Qt's.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));
  UseEmbeddedFont();
  return RunMode(cl, app);
}
