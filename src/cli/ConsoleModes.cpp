/*
 * Carries out a check, a quiet update or a rollback without a window. RunOnConsole ties a console
 * presenter to a run, gives the run its settings before Execute, and reads the outcome afterwards;
 * the check's answer goes to standard output and the remaining messages to standard error.
 * RollBackOnConsole needs no run: it hands a log to RollBack and turns the result into lines and
 * an exit code.
 */
#include "cli/ConsoleModes.h"

#include <cstdio>
#include <optional>

#include "cli/CheckAnswer.h"
#include "cli/CheckRecall.h"
#include "cli/ConsolePresenter.h"
#include "core/GlobalFunction.h"
#include "core/HideCredentials.h"
#include "engine/Rollback.h"
#include "engine/RunIni.h"
#include "engine/UpdateRun.h"

namespace {

// A run that ended with "升级成功" and exit code 5 left entries out; those whose names were
// refused never reached a question, so only this line tells which they were.
void SayRefusedNames(const TUpdateRun& run) {
  if (run.Outcome() != TRunOutcome::PartlyUpdated) return;
  for (const auto& entry : run.FileList) {
    if (entry->Allowed()) continue;
    // When no file name can be taken from the address, the address itself is named. Either text
    // passes through HideCredentials, as an address may carry a password.
    const std::string name = GetUrlFileName(entry->URL());
    std::fprintf(stderr, "not installed, its name is refused: %s\n",
                 HideCredentials(name.empty() ? entry->URL() : name).c_str());
  }
  std::fflush(stderr);
}

}  // namespace

TRunOutcome RunOnConsole(TRunPlatform platform, const TRunPlace& place, const TCommandLine& cl,
                         bool terminal) {
  TConsolePresenter console(stderr, terminal, cl.Yes, platform.clock);
  TUpdateRun run(platform, place, console);
  const bool check = cl.Mode == TRunMode::Check;
  // Tried before the run is set up, so an accepted answer returns without Execute. Only the stored
  // answer is printed then; the download size below is not repeated.
  if (check && cl.IfOlderThanHours > 0)
    if (const std::optional<TRunOutcome> last = AnswerFromLastCheck(platform.files, run, cl))
      return *last;
  run.SetCheckOnly(check);
  run.SetWantNotes(cl.Notes);
  run.SetUnattended(true);
  run.SetWaitPid(cl.WaitPid);
  if (run.Execute()) run.StopUpdate();
  const TRunOutcome outcome = run.Outcome();
  SayRefusedNames(run);
  if (check) {
    const std::string answer = cl.Json ? CheckJson(run, TRunIni(platform.files, platform.decoder))
                                       : CheckLines(run, cl.Notes);
    std::fputs(answer.c_str(), stdout);
    // Keeps the very text that was printed, so that a later recall gives hosts the same bytes.
    if (cl.IfOlderThanHours > 0) KeepCheckAnswer(platform.files, run, cl, outcome, answer);
  }
  // Beside the version line, on the stream of the run's messages: what hosts read from standard
  // output stays exactly as it was.
  if (check && !cl.Json && outcome == TRunOutcome::UpdateAvailable && run.PlannedBytes()) {
    const auto [bytes, complete] = *run.PlannedBytes();
    // An incomplete count is a lower bound: 4096 prints "at least 4096 bytes". Incomplete and zero
    // means that no size was known, which "at least 0 bytes" would say badly.
    if (!complete && bytes == 0)
      std::fprintf(stderr, "download: size unknown, the list gives none\n");
    else
      std::fprintf(stderr, "download: %s%lld bytes\n", complete ? "" : "at least ",
                   static_cast<long long>(bytes));
  }
  std::fflush(stdout);
  return outcome;
}

int RollBackOnConsole(TRunPlatform platform, const TRunPlace& place) {
  const TRunIni ini(platform.files, platform.decoder);
  TRunLog log(platform.files);
  // The log needs its path before RollBack receives it.
  log.SetPath(LogFilePath(ini, place.configFile, place.dir));
  const TRollbackResult result = RollBack(ini, platform.files, place, log);
  // Another run holds the directory. Leaving here keeps the lines below from claiming that there
  // was nothing to roll back.
  if (result.locked) {
    std::fprintf(stderr, "另一个升级正在进行中\n");
    return ExitFailed;
  }
  for (const std::string& name : result.restored)
    std::fprintf(stderr, "restored %s\n", name.c_str());
  for (const std::string& why : result.failures)
    std::fprintf(stderr, "not restored %s\n", why.c_str());
  for (const std::string& name : result.removed) std::fprintf(stderr, "removed %s\n", name.c_str());
  if (!result.landed.empty())
    std::fprintf(stderr, "nothing to roll back: version %s was installed whole\n",
                 result.landed.c_str());
  else if (result.restored.empty() && result.failures.empty())
    std::fprintf(stderr, "nothing to roll back\n");
  // Having nothing to restore counts as success; only a name that could not be put back gives 1.
  return result.failures.empty() ? ExitUpToDate : ExitFailed;
}
