/*
 * Lets a check repeat an earlier answer without running. KeepCheckAnswer stores the printed text
 * with its time, list address, installed version and options; AnswerFromLastCheck prints it again
 * if AnswersCheck accepts the record. Both describe the options through Asked, so the stored and
 * the compared text have the same form.
 */
#include "cli/CheckRecall.h"

#include <chrono>
#include <cstdio>

#include "cli/ExitCode.h"
#include "core/FileError.h"
#include "engine/CheckRecord.h"
#include "engine/UpdateRun.h"

namespace {

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The options that change what a check prints: an answer kept for one is no answer to another.
std::string Asked(const TCommandLine& cl) {
  if (cl.Json) return cl.Notes ? "--json --notes" : "--json";
  return cl.Notes ? "--notes" : "";
}

}  // namespace

std::optional<TRunOutcome> AnswerFromLastCheck(TRunFiles& files, const TUpdateRun& run,
                                               const TCommandLine& cl) {
  const std::optional<TCheckRecord> last = ReadCheckRecord(files, run.Place().dir);
  if (!last || !AnswersCheck(*last, Now(), cl.IfOlderThanHours, run.GetListAddress(),
                             run.GetVersion(run.Place().configFile), Asked(cl)))
    return std::nullopt;
  std::fputs(last->output.c_str(), stdout);
  std::fflush(stdout);
  // KeepCheckAnswer stores only the two verdicts, so a code other than ExitUpdateAvailable stands
  // for up to date.
  return last->exitCode == ExitUpdateAvailable ? TRunOutcome::UpdateAvailable
                                               : TRunOutcome::UpToDate;
}

void KeepCheckAnswer(TRunFiles& files, TUpdateRun& run, const TCommandLine& cl, TRunOutcome outcome,
                     const std::string& answer) {
  const bool verdict = outcome == TRunOutcome::UpToDate || outcome == TRunOutcome::UpdateAvailable;
  // An answer whose notes failed to arrive is not kept; otherwise it would be repeated without
  // them until it grew too old.
  if (!verdict || (cl.Notes && run.Notes().listed && !run.Notes().error.empty())) return;
  TCheckRecord record{Now(),     run.GetListAddress(), run.GetVersion(run.Place().configFile),
                      Asked(cl), ExitCode(outcome),    answer};
  try {
    WriteCheckRecord(files, run.Place().dir, record);
  } catch (const EFileError& e) {
    run.Log.Line(e.what());
  }
}
