#pragma once
// How an update run reaches its user: the one contract that every front end (the window, the
// console, a test's recorder) implements. The steps, rules and messages of the run are the
// same whichever observes it.
#include <cstdint>
#include <string>

#include "core/RunProgress.h"

// How a run ended, for the exit code of a run started from the command line.
enum class TRunOutcome {
  None,
  UpToDate,
  UpdateAvailable,
  Updated,
  Cancelled,
  Failed,
  // Ended with "升级成功", but not every entry is installed: a failed file was accepted or a
  // refused name skipped. The version was not recorded, so the next run repairs it.
  PartlyUpdated,
};

// The words the log and the console use for an outcome.
const char* OutcomeName(TRunOutcome outcome);

struct TProgressView {
  std::string FileName;    // the file coming down; empty while the list does
  int64_t FileSize = 0;    // its announced size, -1 when none was announced
  int64_t Received = 0;    // bytes of the current transfer
  int64_t RunDone = 0;     // bytes behind the overall figure
  int64_t RunTotal = 0;    // its total; 0 when unknown
  std::string Rate;        // as the window shows it, "12.3KB/S"
  bool RateKnown = false;  // a transfer has measured the rate; before that Rate shows 0
  std::string Note;        // a state the run waits in, such as for the application to end
  TBarState Minor;         // the current transfer's bar
  TBarState Major;         // the whole run's bar
};

// One file's download as it ended: what came, or the server's answer when it did not.
struct TFileArrival {
  std::string FileName;
  std::string URL;       // as listed; a presenter hides its credentials
  int64_t Received = 0;  // the bytes the file now holds
  long Status = 0;       // the final response's status code; 0 when none came
  bool Whole = false;    // its copy is complete and will be swapped in
};

class TRunObserver {
 public:
  virtual ~TRunObserver() = default;
  // The run has begun: from now until Ended, a cancel stops it.
  virtual void Started() {}
  // The update list's address, once read from the configuration.
  virtual void ListAddress(const std::string& address) { static_cast<void>(address); }
  // A message of the run; `reason` says what failed (URL, status, system error), if anything.
  virtual void Message(const std::string& text, const std::string& reason) = 0;
  // A question; true to go on. `reason` says what failed, for the log and the console: the
  // question's own text stays as it is.
  virtual bool Ask(const std::string& text, const std::string& caption,
                   const std::string& reason) = 0;
  // The progress, at most once per display tick; `final` at the end of a phase.
  virtual void Progress(const TProgressView& view, bool final) = 0;
  // One file's download has ended, once per file that was asked for.
  virtual void Arrived(const TFileArrival& file) { static_cast<void>(file); }
  // An error that left the run (a file that could not be created, say), with what failed and
  // why. Ended follows.
  virtual void Error(const std::string& text) = 0;
  // The run has ended; `said` when a message ended it, `reason` why it failed if it did.
  virtual void Ended(TRunOutcome outcome, bool said, const std::string& reason) {
    static_cast<void>(outcome);
    static_cast<void>(said);
    static_cast<void>(reason);
  }
};
