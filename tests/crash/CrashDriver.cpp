// Runs one update of the application in <appdir> as a click on "升级" would, answering every
// box with Yes/OK (or No, when UPDATE_DRIVER_ANSWER=no) and printing its text. Exits 0 when the run
// reported success and closed the window. CRASH_KILL_AT=message|exit kills it at the success
// message or right before exit. With --rollback after <appdir>, it is "updater --rollback" of
// that directory instead, with that exit code.
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/ConsoleModes.h"
#include "core/GlobalFunction.h"
#include "core/RunPlace.h"
#include "platform/LinuxPlatform.h"
#include "platform/qt/Dialogs.h"
#include "support/ShownTexts.h"
#include "ui/qt/Main.h"

namespace {

void KillHereIf(const char* point) {
  const char* at = std::getenv("CRASH_KILL_AT");
  if (at && std::string(at) == point) kill(getpid(), SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  const bool rollback = argc == 3 && std::string(argv[2]) == "--rollback";
  if (argc != 2 && !rollback) {
    std::fprintf(stderr, "usage: %s <appdir> [--rollback]\n", argv[0]);
    return 2;
  }
  if (rollback) {
    return RollBackOnConsole(LinuxPlatform(), RunPlaceInDir(argv[1]));
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  bool succeeded = false;
  const char* answer = std::getenv("UPDATE_DRIVER_ANSWER");
  const bool yes = !answer || std::string(answer) != "no";
  SetDialogFunction([&succeeded, yes](const TDialogRequest& r) {
    std::printf("dialog: %s\n", r.Text.c_str());
    std::fflush(stdout);
    if (r.Text == test_support::kSuccess) {
      succeeded = true;
      KillHereIf("message");
    }
    if (r.Kind != TDialogKind::YesNo) return TDialogResult::Ok;
    return yes ? TDialogResult::Yes : TDialogResult::No;
  });
  TfrmMain form(LinuxPlatform(), RunPlaceInDir(argv[1]));
  form.show();
  form.btnUpdateClick();
  const bool closed = !form.isVisible();
  std::printf("window closed: %s\n", closed ? "yes" : "no");
  std::fflush(stdout);
  KillHereIf("exit");
  return succeeded && closed ? 0 : 1;
}
