// Outcomes to exit codes.
#include "cli/ExitCode.h"

#include "cli/CommandLine.h"

int ExitCode(TRunOutcome outcome) {
  switch (outcome) {
    case TRunOutcome::UpToDate:
      return ExitUpToDate;
    case TRunOutcome::UpdateAvailable:
      return ExitUpdateAvailable;
    case TRunOutcome::Updated:
      return ExitUpdated;
    case TRunOutcome::PartlyUpdated:
      return ExitPartlyUpdated;
    case TRunOutcome::Cancelled:
      return ExitCancelled;
    // A run without an outcome shares the code of a failure, so a host does not take it for
    // success.
    case TRunOutcome::None:
    case TRunOutcome::Failed:
      break;
  }
  return ExitFailed;
}

int WindowExitCode(TRunOutcome lastOutcome) {
  // None is caught here first because ExitCode would turn it into 1.
  return lastOutcome == TRunOutcome::None ? ExitUpToDate : ExitCode(lastOutcome);
}
