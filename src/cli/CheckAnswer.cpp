/*
 * Turns a finished run into the text a check prints: plain lines from CheckLines, or one JSON
 * object from CheckJson. Both take the outcome first, since it decides whether the saved list may
 * be quoted at all, and read versions through the run's GetVersion. The small helpers each render
 * one piece, and the JSON ones turn an absent value into null. The run must have ended before
 * either is called, because outcome, rollout and notes are taken as they stand.
 */
#include "cli/CheckAnswer.h"

#include <cstdio>

#include "core/GlobalFunction.h"
#include "core/IniFile.h"
#include "core/JsonText.h"
#include "core/ListDate.h"
#include "engine/UpdateRun.h"

namespace {

// Both conditions can appear in one line: with a start time and a needed percent of 40 it ends "at
// DATE once ROLLOUTPERCENT is 40 or more". `from` is dereferenced without a test, so waitsForTime
// must imply that it is set.
std::string RolloutLine(const std::string& version, const TRolloutVerdict& rollout) {
  std::string line = "rollout: " + version + " reaches this installation";
  if (rollout.waitsForTime) line += " at " + FormatListDate(*rollout.from);
  if (rollout.percentNeeded)
    line += " once ROLLOUTPERCENT is " + std::to_string(*rollout.percentNeeded) + " or more";
  return line + "\n";
}

const char* StateName(TRolloutState state) {
  switch (state) {
    case TRolloutState::Reached:
      return "reached";
    case TRolloutState::Waiting:
      return "waiting";
    case TRolloutState::Overridden:
      return "overridden";
    case TRolloutState::None:
      break;
  }
  return "none";
}

// A rollout that still waits is an UpToDate outcome, so it is told apart only after the failures
// are ruled out. Outcomes other than the two verdicts, a cancelled run included, read "failed".
const char* Status(const TUpdateRun& run) {
  if (run.Outcome() == TRunOutcome::UpdateAvailable) return "update-available";
  if (run.Outcome() != TRunOutcome::UpToDate) return "failed";
  return run.Rollout().Waits() ? "rollout-waiting" : "up-to-date";
}

// The null comes out without quotes, so the result can stand directly as a JSON value.
template <typename T>
std::string Number(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "null";
}

std::string RolloutJson(const TRolloutKeys& keys, const TRolloutVerdict& rollout) {
  const std::optional<std::string> from =
      rollout.from ? std::optional(FormatListDate(*rollout.from)) : std::nullopt;
  return std::string("{\"state\":\"") + StateName(rollout.state) +
         "\",\"share\":" + (rollout.share ? FormatShare(*rollout.share) : "null") +
         ",\"hours\":" + Number(keys.hours) + ",\"percent\":" + Number(keys.percent) +
         ",\"from\":" + JsonStringOrNull(from) +
         ",\"percent_needed\":" + Number(rollout.percentNeeded) + "}";
}

// An empty setting counts as not given, so the JSON shows null for it and not an empty string.
std::optional<std::string> Given(std::string value) {
  return value.empty() ? std::nullopt : std::optional(std::move(value));
}

// The release's notes after the version line; notes that could not be had are named on
// standard error instead.
std::string NotesText(const TUpdateRun& run) {
  const TReleaseNotes& notes = run.Notes();
  if (!notes.listed) return {};
  if (!notes.error.empty()) {
    std::fprintf(stderr, "notes not shown: %s\n", notes.error.c_str());
    std::fflush(stderr);
    return {};
  }
  // The newline is added only where it is lacking, so the output ends its last line and empty
  // notes add no blank one.
  if (notes.text.empty() || notes.text.ends_with('\n')) return notes.text;
  return notes.text + '\n';
}

}  // namespace

std::string CheckLines(const TUpdateRun& run, bool withNotes) {
  const std::string version = run.GetVersion(run.ListFile);
  if (run.Outcome() == TRunOutcome::UpdateAvailable)
    return "update available: " + version + "\n" + (withNotes ? NotesText(run) : "");
  if (run.Outcome() != TRunOutcome::UpToDate) return {};
  if (!run.Rollout().Waits()) return "up to date\n";
  return "up to date\n" + RolloutLine(version, run.Rollout());
}

std::string CheckJson(const TUpdateRun& run, const TIniSource& ini) {
  // A list file name alone proves nothing about this run. Without one of the two verdicts the
  // version and notes become null, and `newer` stays false.
  const bool listRead = !run.ListFile.empty() && (run.Outcome() == TRunOutcome::UpdateAvailable ||
                                                  run.Outcome() == TRunOutcome::UpToDate);
  const std::string installed = run.GetVersion(run.Place().configFile);
  const std::string listed = listRead ? run.GetVersion(run.ListFile) : std::string();
  // Worked out from the two versions and not from the outcome, so it can be true while the status
  // is "rollout-waiting".
  const bool newer = listRead && IsNewer(installed, listed);
  // What the run planned, patches included: the one count of what an update downloads.
  const TUpdateRun::TPlannedBytes bytes =
      newer ? run.PlannedBytes().value_or(TUpdateRun::TPlannedBytes{})
            : TUpdateRun::TPlannedBytes{};
  const TRolloutKeys& keys = run.RolloutKeys();
  // Only a newer release can be critical; the rollout keys alone do not make it so.
  const bool critical = newer && RolloutOverridden(keys, installed);
  const std::optional<std::string> notes =
      newer ? Given(ReadIniString(ini, run.ListFile, "INFO", "NOTES")) : std::nullopt;
  return std::string("{\"status\":\"") + Status(run) +
         "\",\"installed_version\":" + JsonString(installed) +
         ",\"version\":" + JsonStringOrNull(listRead ? std::optional(listed) : std::nullopt) +
         ",\"newer\":" + (newer ? "true" : "false") +
         ",\"critical\":" + (critical ? "true" : "false") +
         ",\"min_version\":" + JsonStringOrNull(Given(keys.minVersion)) +
         ",\"channel\":" + JsonString(run.Channel()) +
         ",\"rollout\":" + RolloutJson(keys, run.Rollout()) +
         ",\"download_bytes\":" + std::to_string(bytes.bytes) +
         ",\"download_bytes_complete\":" + (bytes.complete ? "true" : "false") +
         ",\"notes\":" + JsonStringOrNull(notes) + "}\n";
}
