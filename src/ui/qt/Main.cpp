#include "ui/qt/Main.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "platform/qt/Dialogs.h"
#include "platform/qt/Text.h"
#include "ui/qt/EmbeddedFont.h"
#include "ui/qt/Resources.h"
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

TfrmMain::TfrmMain(TRunPlatform platform, TRunPlace place, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::frmMain>()) {
  InitWindowResources();
  ui_->setupUi(this);
  BindControls();
  ApplyArtwork();
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(566, 369);
  CenterOnScreen();
  btnUpdate->setFocus();
  TRunObserver& observer = *this;  // a private base: converted here, where it is accessible
  run_ = std::make_unique<TUpdateRun>(platform, std::move(place), observer, pgbMinor->maximum(),
                                      pgbMajor->maximum());
  fileShown_ = lbCurrentDownloadFileName->text();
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

void TfrmMain::closeEvent(QCloseEvent* event) {
  // The run still uses the entries and the client: cancel it and close once it has returned.
  if (run_->Running()) {
    run_->RequestClose();
    btnUpdate->setText(QStringLiteral("升级"));
    event->ignore();
    return;
  }
  run_->ClearFileList();
  event->accept();
}

void TfrmMain::btnUpdateClick() {
  // An error that left the run keeps it marked as under way: the next click only resets it.
  if (run_->Execute()) StopUpdate();
  if (run_->CloseRequested() && !run_->Running()) {
    run_->ClearCloseRequest();
    close();
  }
}

void TfrmMain::btnCloseClick() {
  StopUpdate();
  close();
}

void TfrmMain::StopUpdate() {
  run_->StopUpdate();
  btnUpdate->setText(QStringLiteral("升级"));
}

void TfrmMain::Started() {
  btnUpdate->setText(QStringLiteral("取消"));
}

void TfrmMain::ListAddress(const std::string& address) {
  lbFileAddress->setText(ToQString(address));
}

void TfrmMain::Message(const std::string& text, const std::string&) {
  ShowMessage(this, text);
}

bool TfrmMain::Ask(const std::string& text, const std::string& caption, const std::string&) {
  return AskYesNo(this, text, caption);
}

void TfrmMain::Error(const std::string& text) {
  ShowException(this, text);
}

// A run that ends well closes the window; any other end leaves it open for another try.
void TfrmMain::Ended(TRunOutcome outcome, bool, const std::string&) {
  if (outcome == TRunOutcome::Updated || outcome == TRunOutcome::PartlyUpdated) close();
}

void TfrmMain::Progress(const TProgressView& view, bool) {
  for (const auto& [bar, state] :
       {std::pair{pgbMinor, view.Minor}, std::pair{pgbMajor, view.Major}}) {
    bar->setRange(0, state.Maximum);
    bar->setValue(state.Position);
  }
  if (view.RateKnown) lbTransfersRate->setText(ToQString(view.Rate));
  // The labels change with every file; like the bars they reach the screen once per tick. A
  // state the run waits in shows over the name for as long as it lasts.
  if (!view.FileName.empty()) fileShown_ = ToQString(view.FileName);
  lbCurrentDownloadFileName->setText(view.Note.empty() ? fileShown_ : ToQString(view.Note));
  if (!view.FileName.empty()) lbFileSize->setText(QString::number(view.FileSize));
}
