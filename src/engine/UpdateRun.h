#pragma once
// One update run: it reads Config.ini, fetches and checks the update list, compares versions,
// downloads every listed file, swaps the copies in and cleans up. It owns the run's state and
// reaches the world only through the platform it is given and the observer it reports to.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Rollout.h"
#include "core/RunPlace.h"
#include "core/RunProgress.h"
#include "engine/DownloadFileInfo.h"
#include "engine/NetworkSettings.h"
#include "engine/ReleaseNotes.h"
#include "engine/RunIni.h"
#include "engine/RunLog.h"
#include "engine/RunObserver.h"
#include "engine/RunPlatform.h"
#include "engine/RunRecord.h"
#include "trust/RootDocument.h"
#include "trust/UpdateTrust.h"

class TDownloadPass;
class TSizeQueries;
struct TSavedListCopy;

// How often a transfer's progress reaches the screen: smooth to the eye, and a small part
// of a run of many small files.
constexpr uint32_t kProgressDisplayIntervalMs = 40;

// How often a run that waits for the application to end looks again.
constexpr int kHostPollMs = 50;

// How many requests one run makes for the rest of a cut-off download: a server that sends
// the rest in parts, or answers 416, is asked again, but not for ever.
constexpr int kResumeAttempts = 3;

// What the downloads of a run leave: which entries' copies arrived whole and are on disk, by
// FileList index. Only these may replace an installed file.
struct TDownloads {
  bool ok = false;  // the pass ran to its end, not cancelled
  std::vector<bool> whole;
};

class TUpdateRun {
 public:
  // A run in the application directory of `place`. The bars' ranges as the front end starts
  // them (a window's bars show 0..100).
  TUpdateRun(TRunPlatform platform, TRunPlace place, TRunObserver& observer,
             int64_t minorRange = 100, int64_t majorRange = 100);
  ~TUpdateRun();
  TUpdateRun(const TUpdateRun&) = delete;
  TUpdateRun& operator=(const TUpdateRun&) = delete;

  // Run state.
  bool Downloading = false;  // a run is under way and not cancelled
  std::string ListFile;      // where the fetched update list is kept
  std::vector<std::unique_ptr<TDownloadFileInfo>> FileList;
  double StartTick = 0;  // tick count at the start of the current body transfer
  std::unique_ptr<THttpClient> IdHTTP;
  // Sum of the entries' announced sizes.
  int64_t TotalSize() const { return progress_.TotalSize(); }
  // Bytes behind the overall bar.
  int64_t Progress() const { return progress_.Progress(); }

  TRunLog Log;  // the vendor's diagnosis log, when Config.ini names one

  // Ends the run after the version check, as a check from the command line asks.
  void SetCheckOnly(bool on) { checkOnly_ = on; }
  // With SetCheckOnly: a check that finds a newer version fetches the release's notes too.
  void SetWantNotes(bool on) { wantNotes_ = on; }
  // The notes the last check fetched, or why it could not.
  const TReleaseNotes& Notes() const { return notes_; }
  // Nobody is there to cancel: a request that receives nothing for a while fails.
  void SetUnattended(bool on) { unattended_ = on; }
  // No file is swapped in before process `pid` (the application) has ended; 0 for none. The
  // process is watched from now on, so that one given its id after it ended is not waited for.
  void SetWaitPid(int64_t pid);
  TRunOutcome Outcome() const { return outcome_; }
  // What the staging keys of the last list decided; None until a newer list was read.
  const TRolloutVerdict& Rollout() const { return rollout_; }
  const TRolloutKeys& RolloutKeys() const { return rolloutKeys_; }
  // The channel the last run followed.
  const std::string& Channel() const { return channel_; }
  const TRunPlace& Place() const { return place_; }

  // Runs DoUpdate unless a run is under way or still cancelling; an error that leaves it
  // goes to the observer. False after such an error.
  bool Execute();
  void DoUpdate();
  // Cancels the run: the request under way stops and no further step runs.
  void StopUpdate();
  // The front end is closing: cancels, and after the run no message shows and no step runs.
  void RequestClose();
  bool CloseRequested() const { return closeRequested_; }
  void ClearCloseRequest() { closeRequested_ = false; }
  // True from the start of DoUpdate until it has returned, cancelled or not.
  bool Running() const { return running_; }

  std::string GetListAddress() const;
  std::string GetVersion(const std::string& fileName) const;
  bool CheckList(const std::string& address);
  bool DownloadList(const std::string& address);
  // With a public key: fetches the list's signature and checks the saved list against it.
  // A list that fails is deleted.
  bool ListSignatureValid(const std::string& address);
  bool IsNewVersion() const;

  void ClearFileList();
  // `querySizes`: each entry still to download is asked for its size (a check asks nothing).
  void BuildFileList(bool querySizes = true);
  // What the update found by a check will download: the listed sizes of the entries not up to
  // date, a patch's where one applies; `complete` is false when some entry lists no size.
  struct TPlannedBytes {
    int64_t bytes = 0;
    bool complete = true;
  };
  std::optional<TPlannedBytes> PlannedBytes() const { return planned_; }
  TDownloads DownloadFiles();
  bool ReplaceFiles(const TDownloads& downloads);
  bool DeleteOldFiles();
  // The entry is the configuration file, which records the installed version.
  bool RecordsVersion(const TDownloadFileInfo& entry) const;

  void IdHTTPWorkBegin(TWorkMode mode, int64_t workCountMax);
  void IdHTTPWork(TWorkMode mode, int64_t workCount);
  void IdHTTPStatus(int status, const std::string& statusText);

 private:
  friend class TDownloadPass;
  friend class TPatchedDownload;

  // The notes that the saved list names, fetched and checked.
  TReleaseNotes FetchReleaseNotes();
  // The list's trust and network settings, the list, its signature and its freshness; false
  // when the run has ended.
  bool FetchList(const std::string& address);
  // The list must be for the product Config.ini names; one that is not is deleted and ends the
  // run. False when the run has ended.
  bool ListForThisProduct();
  bool ListFresh();
  // An unattended run waits while the newer list's rollout has not reached this installation.
  bool RolloutHolds();
  // Walks the root chain on from the newest version known here (`publicKeys` as version 0, the
  // shipped root, the stored one), keeps the newest and forgets a PUBLISHED raised by keys it no
  // longer trusts. Empty when the chain holds, else why not; `root` is then the newest.
  std::string UpdateRoot(const std::string& address,
                         const std::vector<minisign::TPublicKey>& publicKeys, TRootDocument& root);
  // One root file's body, up to `limit` bytes; throws as the client does.
  std::string FetchRootFile(const std::string& url, std::size_t limit);
  // After the wait for the application, the entries it may have changed are fetched again.
  bool FetchChangedAfterWait(TDownloads& downloads);
  // The list's GET with the saved copy's validators: true with the list in `to` (the server's
  // new one, or on a 304 the saved copy it still describes); false when the saved copy is not
  // that one and the list must be fetched whole. Throws as Get does.
  bool GetListUnlessUnchanged(const std::string& address, TStream& to, const TSavedListCopy& saved);
  // Records what the server said of the list just taken, for the next unattended check.
  void RememberListValidators();
  // Why a list of `got` bytes is not whole, or empty when it is.
  std::string ListCutShort(int64_t got, int64_t announced) const;
  // Swaps entry `index` in, or asks whether to go on without it; false to stop the run.
  bool ReplaceEntry(std::size_t index, const TDownloads& downloads, bool& allIn);
  // Removes the downloaded configuration file of a release that did not land whole.
  void DropNewVersion();
  // Records the run's entries before the first download (throws EFileError), and finds which
  // cut-off downloads may be continued; removes any other of them.
  void RecordEntries();
  void SortOutCutOff(const TRecordedEntry& entry, const TRecordedEntry* before);
  void SortOutCutOffPatches(const TRunRecord* earlier);
  // Marks the record: the release is in place. False when that cannot be written.
  bool RecordLanded();
  // Removes the work files a release that landed whole left behind (after a kill between
  // its last swap and its clean-up): its list is the one recorded. `ownOnly`: only the
  // updater's own previous copy, which a check removes too.
  void RemoveLeftovers(bool ownOnly);
  void SkipUpToDate();
  void QuerySizes();
  // Reports the progress to the observer; unless `now`, at most every
  // kProgressDisplayIntervalMs, since a progress bar repaints at once on every change.
  void ShowProgress(bool now);
  // Stops the request that the run is waiting for, on whichever client.
  void CancelTransfers();
  // A message to the observer, logged.
  void Say(const std::string& text);
  bool Ask(const std::string& text, const std::string& caption, const std::string& reason = {});
  // Ends the run with `outcome` and, unless empty, the message `text`.
  void End(TRunOutcome outcome, const std::string& text = {});
  bool WaitForHost(TDownloads& downloads);
  TProgressView View() const;

  TRunPlatform platform_;
  const TRunPlace place_;
  TRunIni ini_;  // Config.ini and lists, through platform_
  TRunObserver& observer_;
  bool running_ = false;
  bool closeRequested_ = false;
  TRunProgress progress_;
  TUpdateTrust trust_;             // read from Config.ini at the start of each run
  std::vector<std::string> listSigners_;  // key ids that signed the verified list
  TNetworkSettings network_;       // the same
  uint32_t shownTick_ = 0;         // when the progress was last reported
  TSizeQueries* sizer_ = nullptr;  // the files' size queries, while they run
  bool checkOnly_ = false;
  bool wantNotes_ = false;
  TReleaseNotes notes_;
  // The server answered 304: the saved copy is this run's list.
  bool listUnchanged_ = false;
  // What the list's response said of it, for the next check.
  std::string listETag_;
  std::string listLastModified_;
  bool unattended_ = false;
  int64_t waitPid_ = 0;
  std::unique_ptr<TWatchedProcess> host_;  // the process waitPid_ named when it was set
  TRunOutcome outcome_ = TRunOutcome::None;
  bool partial_ = false;     // an entry of this run's list was left out
  int64_t listLength_ = -1;  // the list's length as its HEAD announced it; -1 for none
  std::string lastError_;    // why the last request or step failed, for the log and the console
  std::string currentName_;  // the file the labels show, and its announced size
  int64_t currentSize_ = 0;
  std::string note_;  // a state the run waits in, shown instead of the file's name
  // The rate as of the last transfer's last progress event; none before the first.
  std::optional<double> rate_;
  TRunRecord record_;                // of this run's entries, once written
  std::set<std::string> resumable_;  // names whose NAME.bak is the beginning of its listed file
  bool versionRecorded_ = false;     // this run swapped the configuration file in
  std::string channel_;              // read at the start of each run
  TRolloutKeys rolloutKeys_;
  TRolloutVerdict rollout_;
  std::atomic<bool>* decodeStop_ = nullptr;
  std::optional<TPlannedBytes> planned_;  // after a check that found an update
  void PlanDownload();                    // a patch's decode, while one runs
};
