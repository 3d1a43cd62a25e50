// The run from start to end: its steps in order, its start and its cancel.
#include "engine/UpdateRun.h"

#include <utility>

#include "core/GlobalFunction.h"
#include "engine/ProgramRepair.h"
#include "engine/RunLog.h"
#include "engine/SizeQueries.h"

TUpdateRun::TUpdateRun(TRunPlatform platform, TRunPlace place, TRunObserver& observer,
                       int64_t minorRange, int64_t majorRange)
    : IdHTTP(platform.http.NewClient()),
      Log(platform.files),
      platform_(platform),
      place_(std::move(place)),
      ini_(platform.files, platform.decoder),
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
  if (decodeStop_) *decodeStop_ = true;
}

void TUpdateRun::DoUpdate() {
  StartTick = 0;
  Downloading = true;
  observer_.Started();
  outcome_ = TRunOutcome::None;
  partial_ = false;
  versionRecorded_ = false;
  resumable_.clear();
  listLength_ = -1;
  lastError_.clear();
  rolloutKeys_ = {};
  rollout_ = {};
  planned_.reset();
  Log.SetPath(LogFilePath(ini_, place_.configFile, place_.dir));
  // Held until the run has ended, questions included: two runs on one directory would write
  // the same work files.
  const auto lock = platform_.files.Lock(place_.dir);
  if (!lock->Acquired()) return End(TRunOutcome::Failed, "另一个升级正在进行中");
  RepairProgramSwap(platform_.files, place_.dir, place_.programName, Log);
  if (!FetchList(GetListAddress())) return;
  if (!IsNewVersion()) {
    RemoveLeftovers(checkOnly_);
    return End(TRunOutcome::UpToDate, "没有发现新版本");
  }
  if (RolloutHolds()) {
    if (checkOnly_) PlanDownload();  // what the update will bring once it reaches this one
    return End(TRunOutcome::UpToDate, "没有发现新版本");
  }
  if (checkOnly_) {
    PlanDownload();
    if (wantNotes_) notes_ = FetchReleaseNotes();
    return End(TRunOutcome::UpdateAvailable);
  }
  BuildFileList();
  if (closeRequested_) return End(TRunOutcome::Cancelled);
  if (FileList.empty()) {
    lastError_ = "the list " + ListFile + " names no file: FILE1 is missing or empty";
    return End(TRunOutcome::Failed);
  }
  if (Downloading) RecordEntries();
  TDownloads downloads = DownloadFiles();
  if (!downloads.ok || !WaitForHost(downloads)) {
    DropNewVersion();
    return End(TRunOutcome::Cancelled);
  }
  if (!ReplaceFiles(downloads)) return End(TRunOutcome::Cancelled);
  if (!DeleteOldFiles()) return End(TRunOutcome::Failed);
  End(partial_ ? TRunOutcome::PartlyUpdated : TRunOutcome::Updated, "升级成功");
}
