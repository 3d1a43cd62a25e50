#pragma once
// The updater's one window. It owns the run state and carries the whole update run.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BoundStream.h"
#include "DownloadFileInfo.h"
#include "NetworkSettings.h"
#include "RunLog.h"
#include "RunPresenter.h"
#include "RunProgress.h"
#include "UpdateTrust.h"
#include "platform/Files.h"
#include "platform/Http.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class TResumedBody;
class TSizeQueries;

namespace Ui {
class frmMain;
}

// How often a transfer's progress reaches the screen: smooth to the eye, and a small part
// of a run of many small files.
constexpr uint32_t kProgressDisplayIntervalMs = 40;

// How often a run that waits for the application to end looks again.
constexpr int kHostPollMs = 50;

// How many requests one run makes for the rest of a cut-off download: a server that sends
// the rest in parts, or answers 416, is asked again, but not for ever.
constexpr int kResumeAttempts = 3;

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

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Controls, owned by the window through Qt's parent chain.
  QLabel* lbFileAddress = nullptr;
  QLabel* lbFileSize = nullptr;
  QLabel* lbTransfersRate = nullptr;
  QLabel* lbCurrentDownloadFileName = nullptr;
  QProgressBar* pgbMinor = nullptr;
  QProgressBar* pgbMajor = nullptr;
  QPushButton* btnUpdate = nullptr;
  QPushButton* btnClose = nullptr;

  // Run state.
  bool Downloading = false;  // a run is under way and not cancelled
  std::string ListFile;      // where the fetched update list is kept
  std::vector<std::unique_ptr<TDownloadFileInfo>> FileList;
  double StartTick = 0;  // tick count at the start of the current body transfer
  std::unique_ptr<TIdHTTP> IdHTTP;
  // Sum of the entries' announced sizes.
  int64_t TotalSize() const { return progress_.TotalSize(); }
  // Bytes behind the overall bar.
  int64_t Progress() const { return progress_.Progress(); }

  TRunLog Log;  // the vendor's diagnosis log, when Config.ini names one

  // A run without a window reports through `presenter` (not owned); nullptr is the window.
  void SetPresenter(TRunPresenter* presenter) { presenter_ = presenter; }
  // Ends the run after the version check, as a check from the command line asks.
  void SetCheckOnly(bool on) { checkOnly_ = on; }
  // Nobody is there to cancel: a request that receives nothing for a while fails.
  void SetUnattended(bool on) { unattended_ = on; }
  // No file is swapped in before process `pid` (the application) has ended; 0 for none.
  void SetWaitPid(int64_t pid) { waitPid_ = pid; }
  TRunOutcome Outcome() const { return outcome_; }

  void DoUpdate();
  void StopUpdate();
  std::string GetListAddress() const;
  std::string GetVersion(const std::string& fileName) const;
  bool CheckList(const std::string& address);
  bool DownloadList(const std::string& address);
  // With a public key: fetches the list's signature and checks the saved list against it.
  // A list that fails is deleted.
  bool ListSignatureValid(const std::string& address);
  bool IsNewVersion() const;

  void ClearFileList();
  void BuildFileList();
  bool DownloadFiles();
  bool ReplaceFiles();
  bool DeleteOldFiles();
  // The entry is the configuration file, which records the installed version.
  bool RecordsVersion(const TDownloadFileInfo& entry) const;

  void IdHTTPWorkBegin(TWorkMode mode, int64_t workCountMax);
  void IdHTTPWork(TWorkMode mode, int64_t workCount);
  void IdHTTPStatus(int status, const std::string& statusText);

  // True from the start of DoUpdate until it has returned, cancelled or not.
  bool Running() const { return running_; }

 public slots:
  void btnUpdateClick();
  void btnCloseClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormClose();
  void BindControls();
  void CenterOnScreen();
  void ApplyArtwork();
  // Downloads the entries of FileList at `indices` that need it.
  bool DownloadEach(const std::vector<std::size_t>& indices);
  bool FetchChangedAfterWait();
  // The download of entry `index`. A resumed one is finished at once; a new one is left in
  // arrived_ once its transfer has ended, and the previous one is finished.
  void DownloadEntry(TDownloadFileInfo& entry, std::size_t index);
  void FinishArrived();
  // Keeps entry `index`'s still open file when it arrived whole (else nullptr), for the flush.
  void Keep(std::size_t index, std::unique_ptr<TFileStream> file);
  // The same for a NAME.bak that an earlier run left cut off: asks for the rest of it.
  std::unique_ptr<TFileStream> ResumeEntry(TDownloadFileInfo& entry,
                                           std::unique_ptr<TFileStream> file);
  // Readies another request after an answer that was well-formed but left the file unfinished;
  // false when none is worth making.
  bool AskAgain(const TDownloadFileInfo& entry, TFileStream& file, TResumedBody& body);
  // Hashes a resumed file's earlier bytes, letting the window take its events meanwhile.
  // False when the run was cancelled or the file could not be read.
  bool HashEarlierBytes(const TFileStream& file, TStream& hash);
  void DropFromCache(const TFileStream& file, int64_t earlier);
  void FlushDownloads();
  // Why a list of `got` bytes is not whole, or empty when it is.
  std::string ListCutShort(int64_t got, int64_t announced) const;
  // Swaps entry `index` in, or asks whether to go on without it; false to stop the run.
  bool ReplaceEntry(std::size_t index, bool& allIn);
  // Removes the downloaded configuration file of a release that did not land whole.
  void DropNewVersion();
  // Removes the work files a release that landed whole left behind (after a kill between
  // its last swap and its clean-up): its list is the one recorded.
  void RemoveLeftovers();
  void SkipUpToDate();
  void QuerySizes();
  // Puts the progress into the bars and the rate text; unless `now`, at most every
  // kProgressDisplayIntervalMs, since a progress bar repaints at once on every change.
  // The only writer of the bars and the rate text.
  void ShowProgress(bool now);
  // Stops the request that the run is waiting for, on whichever client.
  void CancelTransfers();
  // A message through the presenter, or the window's message box; logged either way.
  void Say(const std::string& text);
  bool Ask(const std::string& text, const std::string& caption);
  // Ends the run with `outcome` and, unless empty, the message `text`.
  void End(TRunOutcome outcome, const std::string& text = {});
  bool WaitForHost();
  void ShowOnWindow();
  TProgressView View() const;

  std::unique_ptr<Ui::frmMain> ui_;
  bool running_ = false;
  bool closeRequested_ = false;
  // Entries whose download arrived whole; only these may replace an installed file.
  std::vector<bool> complete_;  // by FileList index
  TRunProgress progress_;
  TUpdateTrust trust_;             // read from Config.ini at the start of each run
  TNetworkSettings network_;       // the same
  uint32_t shownTick_ = 0;         // when the progress was last put on screen
  TSizeQueries* sizer_ = nullptr;  // the files' size queries, while they run
  // Whole downloads not yet on disk, by FileList index; flushed together after the last one.
  std::vector<std::unique_ptr<TFileStream>> unflushed_;
  // A new download whose transfer has ended: its last block's way to disk and its hash finish
  // while the next file comes in, instead of holding that file up.
  struct TArrived {
    std::size_t index = 0;
    std::unique_ptr<TFileStream> file;
    std::unique_ptr<TBoundStream> bound;  // declared after file: it refers to it
    bool whole = false;                   // as far as the transfer can tell
    std::string status;                   // the response's status line
  };
  std::optional<TArrived> arrived_;
  TRunPresenter* presenter_ = nullptr;
  bool checkOnly_ = false;
  bool unattended_ = false;
  int64_t waitPid_ = 0;
  TRunOutcome outcome_ = TRunOutcome::None;
  bool partial_ = false;     // an entry of this run's list was left out
  int64_t listLength_ = -1;  // the list's length as its HEAD announced it; -1 for none
  std::string lastError_;    // why the last request or step failed, for the log and the console
  std::string currentName_;  // the file the labels show, and its announced size
  int64_t currentSize_ = 0;
  std::string note_;  // a state the run waits in, shown instead of the file's name

  // The name the label shows: the last file that began to come down.
  QString fileShown_;
  // The rate as of the last transfer's last progress event; none before the first.
  std::optional<double> rate_;
};
