/*
 * Builds the Qt form, then relays between it and the run controller. Clicks and close requests go
 * down to the controller; texts, bar states, boxes and the wish to close come back through the
 * private TRunWindow overrides. The constructor's order matters: resources are registered before
 * the form is set up, the control pointers are bound before anything uses them, and the controller
 * comes last because it is given values read from the finished widgets.
 */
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
#include <utility>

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
  // Rows count from the top, so height() - 1 is the bottom one; for a null pixmap that would be
  // row -1, hence the return above.
  const QColor key = pixmap.toImage().pixelColor(0, pixmap.height() - 1);
  pixmap.setMask(pixmap.createMaskFromColor(key, Qt::MaskInColor));
  return QIcon(pixmap);
}

}  // namespace

TfrmMain::TfrmMain(TRunPlatform platform, TRunPlace place, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::frmMain>()) {
  InitWindowResources();
  ui_->setupUi(this);
  // ApplyArtwork, the focus call and the controller's arguments go through these pointers, which
  // are null until this call.
  BindControls();
  ApplyArtwork();
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(566, 369);
  // Comes after the size is fixed, because the centre is worked out from rect().
  CenterOnScreen();
  btnUpdate->setFocus();
  TRunWindow& window = *this;  // a private base: converted here, where it is accessible
  controller_ = std::make_unique<TRunController>(window, platform, std::move(place),
                                                 pgbMinor->maximum(), pgbMajor->maximum(),
                                                 lbCurrentDownloadFileName->text().toStdString());
}

// Defined here, where Ui::frmMain is complete, since the header only declares it and unique_ptr
// must see the whole type to delete it. Members go in reverse order, so the controller is
// destroyed before ui_.
TfrmMain::~TfrmMain() = default;

void TfrmMain::CenterOnScreen() {
  // Without a screen the window stays where it is. On an available area of 1920 by 1040 at the
  // origin, the centres are (959, 519) and (282, 184), so the window moves to (677, 335).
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
  // In pixels, not points, so the text keeps its proportion to the fixed 566 by 369 form.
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

// Also reached through CloseWindow, whose close() raises this event, so MayClose has the last word
// there too.
void TfrmMain::closeEvent(QCloseEvent* event) {
  if (controller_->MayClose())
    event->accept();
  else
    event->ignore();
}

void TfrmMain::btnUpdateClick() {
  controller_->UpdateClicked();
}

void TfrmMain::btnCloseClick() {
  controller_->CloseClicked();
}

// The labels change with every file; like the bars they reach the screen once per tick.
void TfrmMain::SetText(TRunText which, const std::string& text) {
  if (which == TRunText::UpdateButton) {
    btnUpdate->setText(ToQString(text));
    return;
  }
  // Built on each call because it holds this window's own pointers; a kind that is not listed
  // changes no label.
  const std::pair<TRunText, QLabel*> labels[] = {{TRunText::ListAddress, lbFileAddress},
                                                 {TRunText::FileName, lbCurrentDownloadFileName},
                                                 {TRunText::FileSize, lbFileSize},
                                                 {TRunText::Rate, lbTransfersRate}};
  for (const auto& [shows, label] : labels)
    if (shows == which) label->setText(ToQString(text));
}

void TfrmMain::SetBars(const TBarState& minor, const TBarState& major) {
  for (const auto& [bar, state] : {std::pair{pgbMinor, minor}, std::pair{pgbMajor, major}}) {
    // The range goes first: QProgressBar ignores a value outside its current range, so a position
    // of 300 of 500 would be lost while the maximum was still 100.
    bar->setRange(0, state.Maximum);
    bar->setValue(state.Position);
  }
}

void TfrmMain::ShowBox(TRunBox kind, const std::string& text) {
  if (kind == TRunBox::Error)
    ShowException(this, text);
  else
    ShowMessage(this, text);
}

bool TfrmMain::AskYesNo(const std::string& text, const std::string& caption) {
  // The :: is needed because this member hides the free function of the same name.
  return ::AskYesNo(this, text, caption);
}

void TfrmMain::CloseWindow() {
  close();
}
