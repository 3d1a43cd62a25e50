// The run from start to end, and how it reports to its observer.
#include "engine/UpdateRun.h"

#include <utility>

#include "core/GlobalFunction.h"
#include "core/HideCredentials.h"
#include "core/IniFile.h"
#include "core/TransferRate.h"
#include "engine/SizeQueries.h"

const char* OutcomeName(TRunOutcome outcome) {
  static const char* const names[] = {"none",      "up to date", "update available", "updated",
                                      "cancelled", "failed",     "partly updated"};
  return names[static_cast<int>(outcome)];
}

TUpdateRun::TUpdateRun(TRunPlatform platform, TRunObserver& observer, int64_t minorRange,
                       int64_t majorRange)
    : IdHTTP(platform.http.NewClient()),
      Log(platform.files),
      platform_(platform),
      observer_(observer),
      progress_(minorRange, majorRange) {
  shownTick_ = platform_.clock.Ticks() - kProgressDisplayIntervalMs;
  IdHTTP->OnWorkBegin = [this](TWorkMode m, int64_t max) { IdHTTPWorkBegin(m, max); };
  IdHTTP->OnWork = [this](TWorkMode m, int64_t count) { IdHTTPWork(m, count); };
  IdHTTP->OnStatus = [this](int s, const std::string& text) { IdHTTPStatus(s, text); };
  IdHTTP->OnRedirect = [this](const std::string& hop) { Log.Line(hop); };
}

TUpdateRun::~TUpdateRun() = default;

bool TUpdateRun::Execute() {
  try {
    // After a cancel the run may still be on its way back; a second start then does nothing.
    if (!Downloading && !running_) {
      running_ = true;
      struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
      } reset{running_};  // until DoUpdate has returned
      DoUpdate();
    }
    return true;
  } catch (const std::exception& e) {
    outcome_ = TRunOutcome::Failed;
    Log.Line(std::string("error: ") + e.what());
    observer_.Error(e.what());
    return false;
  }
}

void TUpdateRun::StopUpdate() {
  Downloading = false;
  CancelTransfers();
}

void TUpdateRun::RequestClose() {
  closeRequested_ = true;
  StopUpdate();
}

void TUpdateRun::CancelTransfers() {
  if (IdHTTP) IdHTTP->Disconnect();
  if (sizer_) sizer_->Cancel();
}

void TUpdateRun::DoUpdate() {
  StartTick = 0;
  Downloading = true;
  observer_.Started();
  outcome_ = TRunOutcome::None;
  partial_ = false;
  listLength_ = -1;
  lastError_.clear();
  Log.SetPath(LogFilePath(ConfigFile, AppPath));
  // Held until the run has ended, questions included: two runs on one directory would write
  // the same work files.
  const auto lock = platform_.files.Lock(AppPath);
  if (!lock->Acquired()) return End(TRunOutcome::Failed, "另一个升级正在进行中");
  if (!FetchList(GetListAddress())) return;
  if (!IsNewVersion()) {
    if (!checkOnly_) RemoveLeftovers();
    return End(TRunOutcome::UpToDate, "没有发现新版本");
  }
  if (checkOnly_) return End(TRunOutcome::UpdateAvailable);
  BuildFileList();
  if (closeRequested_) return End(TRunOutcome::Cancelled);
  if (FileList.empty()) {
    lastError_ = "the list " + ListFile + " names no file: FILE1 is missing or empty";
    return End(TRunOutcome::Failed);
  }
  TDownloads downloads = DownloadFiles();
  if (!downloads.ok || !WaitForHost(downloads)) {
    DropNewVersion();
    return End(TRunOutcome::Cancelled);
  }
  if (!ReplaceFiles(downloads)) return End(TRunOutcome::Cancelled);
  if (!DeleteOldFiles()) return End(TRunOutcome::Failed);
  End(partial_ ? TRunOutcome::PartlyUpdated : TRunOutcome::Updated, "升级成功");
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

bool TUpdateRun::Ask(const std::string& text, const std::string& caption) {
  Log.Line("question: " + text);
  const bool yes = observer_.Ask(text, caption);
  Log.Line(yes ? "answer: yes" : "answer: no");
  return yes;
}

// The application asked to be waited for: nothing is swapped in while it still runs, and a
// cancel or close still works meanwhile. What it wrote until it ended is checked after.
bool TUpdateRun::WaitForHost(TDownloads& downloads) {
  if (waitPid_ <= 0) return Downloading;
  if (platform_.processes.ProcessRunning(waitPid_)) {
    Log.Line("waiting for process " + std::to_string(waitPid_) + " to end");
    note_ = "等待程序退出";
    ShowProgress(true);
    while (Downloading && platform_.processes.ProcessRunning(waitPid_))
      platform_.events.WaitForEvents(kHostPollMs);
    note_.clear();
    ShowProgress(true);
  }
  return Downloading && FetchChangedAfterWait(downloads);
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
