#include "Main.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <utility>

#include "CappedStream.h"
#include "EmbeddedFont.h"
#include "GlobalFunction.h"
#include "ListSignature.h"
#include "SizeQueries.h"
#include "TransferRate.h"
#include "UpdateState.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/Files.h"
#include "platform/FlagScope.h"
#include "platform/HideCredentials.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "platform/Text.h"
#include "platform/Ticks.h"
#include "ui_Main.h"

namespace {

// A button picture whose bottom-left pixel colour is drawn transparent wherever it occurs.
QIcon MaskedIcon(const QString& resource) {
  QPixmap pixmap(resource);
  if (pixmap.isNull()) return {};
  const QColor key = pixmap.toImage().pixelColor(0, pixmap.height() - 1);
  pixmap.setMask(pixmap.createMaskFromColor(key, Qt::MaskInColor));
  return QIcon(pixmap);
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::frmMain>()) {
  ui_->setupUi(this);
  BindControls();
  ApplyArtwork();
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(566, 369);
  CenterOnScreen();
  btnUpdate->setFocus();
  progress_ = TRunProgress(pgbMinor->maximum(), pgbMajor->maximum());
  fileShown_ = lbCurrentDownloadFileName->text();
  shownTick_ = GetTickCount() - kProgressDisplayIntervalMs;
  FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CenterOnScreen() {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TfrmMain::BindControls() {
  lbFileAddress = ui_->lbFileAddress;
  lbFileSize = ui_->lbFileSize;
  lbTransfersRate = ui_->lbTransfersRate;
  lbCurrentDownloadFileName = ui_->lbCurrentDownloadFileName;
  pgbMinor = ui_->pgbMinor;
  pgbMajor = ui_->pgbMajor;
  btnUpdate = ui_->btnUpdate;
  btnClose = ui_->btnClose;
}

void TfrmMain::ApplyArtwork() {
  QFont base;
  base.setFamilies(ShownFontFamilies());
  base.setPixelSize(12);
  setFont(base);
  QFont title = ui_->Label1->font();
  title.setFamilies(ShownFontFamilies());
  title.setPixelSize(16);
  ui_->Label1->setFont(title);
  btnUpdate->setIcon(MaskedIcon(QStringLiteral(":/images/update.png")));
  btnClose->setIcon(MaskedIcon(QStringLiteral(":/images/close.png")));
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128})
    icon.addFile(QStringLiteral(":/icons/icon-%1.png").arg(size), QSize(size, size));
  setWindowIcon(icon);
}

void TfrmMain::FormCreate() {
  Downloading = false;
  FileList.clear();
  IdHTTP = std::make_unique<TIdHTTP>();
  IdHTTP->OnWorkBegin = [this](TWorkMode m, int64_t max) { IdHTTPWorkBegin(m, max); };
  IdHTTP->OnWork = [this](TWorkMode m, int64_t count) { IdHTTPWork(m, count); };
  IdHTTP->OnStatus = [this](int s, const std::string& text) { IdHTTPStatus(s, text); };
  IdHTTP->OnRedirect = [this](const std::string& hop) { Log.Line(hop); };
}

void TfrmMain::FormClose() {
  ClearFileList();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // The run still uses the entries and the client: cancel it and close once it has returned.
  if (running_) {
    closeRequested_ = true;
    StopUpdate();
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TfrmMain::btnUpdateClick() {
  try {
    // After a cancel the run may still be on its way back; a click then only resets state.
    if (!Downloading && !running_) {
      FlagScope scope(running_);  // until DoUpdate has returned
      DoUpdate();
    }
    StopUpdate();
  } catch (const std::exception& e) {
    outcome_ = TRunOutcome::Failed;
    Log.Line(std::string("error: ") + e.what());
    ShowException(e.what());
  }
  if (closeRequested_ && !running_) {
    closeRequested_ = false;
    close();
  }
}

void TfrmMain::btnCloseClick() {
  StopUpdate();
  close();
}

void TfrmMain::StopUpdate() {
  Downloading = false;
  btnUpdate->setText(QStringLiteral("升级"));
  CancelTransfers();
}

void TfrmMain::CancelTransfers() {
  if (IdHTTP) IdHTTP->Disconnect();
  if (sizer_) sizer_->Cancel();
}

void TfrmMain::DoUpdate() {
  StartTick = 0;
  Downloading = true;
  btnUpdate->setText(QStringLiteral("取消"));
  outcome_ = TRunOutcome::None;
  partial_ = false;
  listLength_ = -1;
  lastError_.clear();
  Log.SetPath(LogFilePath(ConfigFile, AppPath));
  // Held until the run has ended, questions included: two runs on one directory would write
  // the same work files.
  const TDirectoryLock lock(AppPath);
  if (!lock.Acquired()) return End(TRunOutcome::Failed, "另一个升级正在进行中");
  trust_ = ReadUpdateTrust(ConfigFile, AppPath);
  IdHTTP->CAFile = trust_.caFile;
  network_ = ReadNetworkSettings(ConfigFile);
  ApplyNetworkSettings(network_, unattended_, *IdHTTP);
  // Only a signed list is checked before use, so only it may come from elsewhere.
  IdHTTP->HandleRedirects = trust_.SignedList();
  const std::string address = GetListAddress();
  Log.Line("run started, list " + HideCredentials(address));
  if (network_.proxy.kind != TIdHTTPProxy::TKind::Environment) Log.Line(DescribeProxy(network_));
  lbFileAddress->setText(ToQString(address));
  // After a cancel or a close request no message shows; after a close no step runs and no
  // request goes out.
  if (!CheckList(address)) {
    if (!Downloading) return End(TRunOutcome::Cancelled);  // the user stopped it
    return End(TRunOutcome::Failed, "没有发现下载列表,升级失败");
  }
  if (closeRequested_ || !DownloadList(address) || closeRequested_)
    return End(Downloading ? TRunOutcome::Failed : TRunOutcome::Cancelled);
  if (trust_.SignedList() && !ListSignatureValid(address)) {
    if (!Downloading) return End(TRunOutcome::Cancelled);  // the user stopped it
    return End(TRunOutcome::Failed, "下载列表签名无效,升级失败");
  }
  if (trust_.SignedList()) {
    const TListFreshnessCheck fresh = CheckSavedListFreshness(ListFile, AppPath);
    if (!fresh.stateError.empty()) Log.Line(fresh.stateError);  // the run still goes on
    if (const TFreshness verdict = fresh.verdict.freshness; verdict != TFreshness::Fresh) {
      lastError_ = fresh.verdict.reason;
      DeleteFile(ListFile);  // a stale list is never read again, as an unverified one is not
      return End(TRunOutcome::Failed, verdict == TFreshness::Malformed ? "下载列表签名无效,升级失败"
                                                                       : "下载列表已过期,升级失败");
    }
  }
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
  if (!DownloadFiles() || !WaitForHost()) {
    DropNewVersion();
    return End(TRunOutcome::Cancelled);
  }
  if (!ReplaceFiles()) return End(TRunOutcome::Cancelled);
  if (!DeleteOldFiles()) return End(TRunOutcome::Failed);
  End(partial_ ? TRunOutcome::PartlyUpdated : TRunOutcome::Updated, "升级成功");
  close();
}

void TfrmMain::End(TRunOutcome outcome, const std::string& text) {
  outcome_ = outcome;
  static const char* const names[] = {"none",      "up to date", "update available", "updated",
                                      "cancelled", "failed",     "partly updated"};
  const bool reason = !lastError_.empty() && outcome != TRunOutcome::Updated &&
                      outcome != TRunOutcome::PartlyUpdated;
  Log.Line(std::string("run ended: ") + names[static_cast<int>(outcome)] +
           (reason ? " (" + lastError_ + ")" : ""));
  if (!text.empty()) {
    Say(text);
  } else if (presenter_ && outcome == TRunOutcome::Failed && !lastError_.empty()) {
    // The window ends such a run without a word; a run without one still says why.
    presenter_->Message("升级失败", lastError_);
  }
}

void TfrmMain::Say(const std::string& text) {
  Log.Line("message: " + text);
  if (presenter_) {
    presenter_->Message(text, lastError_);
  } else {
    ShowMessage(text);
  }
}

bool TfrmMain::Ask(const std::string& text, const std::string& caption) {
  Log.Line("question: " + text);
  const bool yes = presenter_ ? presenter_->Ask(text, caption) : AskYesNo(this, text, caption);
  Log.Line(yes ? "answer: yes" : "answer: no");
  return yes;
}

// The application asked to be waited for: nothing is swapped in while it still runs, and a
// cancel or close still works meanwhile. What it wrote until it ended is checked after.
bool TfrmMain::WaitForHost() {
  if (waitPid_ <= 0) return Downloading;
  if (ProcessRunning(waitPid_)) {
    Log.Line("waiting for process " + std::to_string(waitPid_) + " to end");
    note_ = "等待程序退出";
    ShowProgress(true);
    while (Downloading && ProcessRunning(waitPid_)) WaitForEvents(kHostPollMs);
    note_.clear();
    ShowProgress(true);
  }
  return Downloading && FetchChangedAfterWait();
}

std::string TfrmMain::GetListAddress() const {
  return ReadIniString(ConfigFile, "UPDATE", "LISTADDRESS");
}

std::string TfrmMain::GetVersion(const std::string& fileName) const {
  return ReadIniString(fileName, "INFO", "VERSION");
}

bool TfrmMain::IsNewVersion() const {
  return IsNewer(GetVersion(ConfigFile), GetVersion(ListFile));
}

bool TfrmMain::CheckList(const std::string& address) {
  try {
    IdHTTP->Head(address);
    listLength_ = IdHTTP->Response.ContentLength;
    Log.Line("HEAD " + address + ": " + IdHTTP->Response.ResponseText);
    IdHTTP->Disconnect();
    return true;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    Log.Line(lastError_);
    return false;
  }
}

bool TfrmMain::DownloadList(const std::string& address) {
  if (address.empty()) return false;
  ListFile = AppPath + GetUrlFileName(address);
  TFileStream file(ListFile);  // a failure here leaves the run and is shown with path and reason
  progress_.StartList();
  bool ok = true;
  try {
    TCappedStream capped(file, kMaxListSize);  // a list without end never fills the disk
    IdHTTP->Get(address, capped);
    file.Drain();  // the list is read from disk next
    Log.Line("GET " + address + ": " + IdHTTP->Response.ResponseText + ", " +
             std::to_string(file.Written()) + " bytes");
    // A list cut short reads as a release without its last entries. After a cancel the check
    // goes on with what arrived; the run stops at the first file.
    const std::string cut = ListCutShort(file.Written(), IdHTTP->Response.ContentLength);
    if (!cut.empty() && Downloading) throw EIdHTTPError("GET " + address + ": " + cut);
  } catch (const std::exception& e) {
    lastError_ = e.what();
    Log.Line(lastError_);
    ok = false;
  }
  progress_.EndTransfer(file.Written());
  ShowProgress(true);
  if (ok) Log.Line("versions: local " + GetVersion(ConfigFile) + ", list " + GetVersion(ListFile));
  return ok;
}

// Why a list of `got` bytes is not whole, or empty when it is: it must have the length its
// response announced and, when the HEAD announced one, that length too.
std::string TfrmMain::ListCutShort(int64_t got, int64_t announced) const {
  for (const int64_t length : {announced, listLength_})
    if (length >= 0 && got != length)
      return "the list ended after " + std::to_string(got) + " of " + std::to_string(length) +
             " bytes";
  return {};
}

bool TfrmMain::ListSignatureValid(const std::string& address) {
  std::vector<minisign::TPublicKey> keys;
  bool valid = ParsePublicKeys(trust_.publicKey, keys).Ok();
  if (valid) {
    TMemoryStream signature(kMaxSignatureSize);
    try {
      IdHTTP->Get(SignatureAddress(address), signature);
      // After a cancel the signature may have arrived only in part.
      valid = Downloading && VerifyListFile(ListFile, keys, signature.Text()).Ok();
    } catch (const std::exception&) {
      valid = false;
    }
    progress_.EndTransfer(static_cast<int64_t>(signature.Text().size()));
  }
  // The later steps read the list again by its path; the directory lock keeps other runs
  // from rewriting it meanwhile.
  if (!valid) DeleteFile(ListFile);
  return valid;
}

void TfrmMain::IdHTTPWorkBegin(TWorkMode, int64_t workCountMax) {
  progress_.BeginTransfer(workCountMax);
  StartTick = GetTickCount();
  ShowProgress(false);
}

void TfrmMain::ShowProgress(bool now) {
  const uint32_t tick = GetTickCount();
  if (!now && tick - shownTick_ < kProgressDisplayIntervalMs) return;
  shownTick_ = tick;
  if (presenter_) {
    presenter_->Progress(View(), now);
  } else {
    ShowOnWindow();
  }
}

TProgressView TfrmMain::View() const {
  return {currentName_,
          currentSize_,
          progress_.TransferCount(),
          progress_.Progress(),
          progress_.TotalSize(),
          FormatTransferRate(rate_.value_or(0.0), LocaleDecimalPoint()),
          note_};
}

void TfrmMain::ShowOnWindow() {
  for (const auto& [bar, state] :
       {std::pair{pgbMinor, progress_.Minor()}, std::pair{pgbMajor, progress_.Major()}}) {
    bar->setRange(0, state.Maximum);
    bar->setValue(state.Position);
  }
  const TProgressView view = View();
  if (rate_) lbTransfersRate->setText(ToQString(view.Rate));
  // The labels change with every file; like the bars they reach the screen once per tick. A
  // state the run waits in shows over the name for as long as it lasts.
  if (!currentName_.empty()) fileShown_ = ToQString(currentName_);
  lbCurrentDownloadFileName->setText(note_.empty() ? fileShown_ : ToQString(note_));
  if (!currentName_.empty()) lbFileSize->setText(QString::number(currentSize_));
}

void TfrmMain::IdHTTPWork(TWorkMode, int64_t workCount) {
  if (!Downloading) IdHTTP->Disconnect();
  // While a request still waits for its answer, the last transfer's figures stay on show.
  if (progress_.Transferring()) {
    progress_.Work(workCount);
    // This run's bytes only, as of this event: after the transfer the rate stays as it was.
    rate_ = TransferRate(progress_.Received(), GetTickCount() - static_cast<uint32_t>(StartTick));
    ShowProgress(false);
  }
  ProcessMessages();
  if (!Downloading) IdHTTP->Disconnect();
}

void TfrmMain::IdHTTPStatus(int, const std::string&) {}
