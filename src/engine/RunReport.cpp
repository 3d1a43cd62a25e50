// How the run reports to its observer and its log: messages, questions, its end and the
// progress of its transfers.
#include "core/TransferRate.h"
#include "engine/UpdateRun.h"

const char* OutcomeName(TRunOutcome outcome) {
  static const char* const names[] = {"none",      "up to date", "update available", "updated",
                                      "cancelled", "failed",     "partly updated"};
  return names[static_cast<int>(outcome)];
}

void TUpdateRun::End(TRunOutcome outcome, const std::string& text) {
  outcome_ = outcome;
  const bool failed = outcome != TRunOutcome::Updated && outcome != TRunOutcome::PartlyUpdated;
  const std::string reason = failed ? lastError_ : std::string();
  Log.Line(std::string("run ended: ") + OutcomeName(outcome) +
           (reason.empty() ? "" : " (" + reason + ")"));
  if (!text.empty()) Say(text);
  observer_.Ended(outcome, !text.empty(), reason);
}

void TUpdateRun::Say(const std::string& text) {
  Log.Line("message: " + text);
  observer_.Message(text, lastError_);
}

bool TUpdateRun::Ask(const std::string& text, const std::string& caption,
                     const std::string& reason) {
  Log.Line("question: " + text + (reason.empty() ? "" : " (" + reason + ")"));
  const bool yes = observer_.Ask(text, caption, reason);
  Log.Line(yes ? "answer: yes" : "answer: no");
  return yes;
}

void TUpdateRun::ShowProgress(bool now) {
  const uint32_t tick = platform_.clock.Ticks();
  if (!now && tick - shownTick_ < kProgressDisplayIntervalMs) return;
  shownTick_ = tick;
  observer_.Progress(View(), now);
}

TProgressView TUpdateRun::View() const {
  TProgressView view;
  view.FileName = currentName_;
  view.FileSize = currentSize_;
  view.Received = progress_.TransferCount();
  view.RunDone = progress_.Progress();
  view.RunTotal = progress_.TotalSize();
  view.Rate = FormatTransferRate(rate_.value_or(0.0), LocaleDecimalPoint());
  view.RateKnown = rate_.has_value();
  view.Note = note_;
  view.Minor = progress_.Minor();
  view.Major = progress_.Major();
  return view;
}

void TUpdateRun::IdHTTPWorkBegin(TWorkMode, int64_t workCountMax) {
  progress_.BeginTransfer(workCountMax);
  StartTick = platform_.clock.Ticks();
  ShowProgress(false);
}

void TUpdateRun::IdHTTPWork(TWorkMode, int64_t workCount) {
  if (!Downloading) IdHTTP->Disconnect();
  // While a request still waits for its answer, the last transfer's figures stay on show.
  if (progress_.Transferring()) {
    progress_.Work(workCount);
    // This run's bytes only, as of this event: after the transfer the rate stays as it was.
    rate_ = TransferRate(progress_.Received(),
                         platform_.clock.Ticks() - static_cast<uint32_t>(StartTick));
    ShowProgress(false);
  }
  platform_.events.ProcessMessages();
  if (!Downloading) IdHTTP->Disconnect();
}

void TUpdateRun::IdHTTPStatus(int, const std::string&) {}
