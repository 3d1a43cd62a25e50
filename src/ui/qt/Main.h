#pragma once
// The updater's one window. It presents an update run, which it owns through the run
// controller: the window forwards its clicks and its close to it and draws what it is told.
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "ui/common/RunController.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class frmMain;
}

class TfrmMain : public QWidget, private TRunWindow {
  Q_OBJECT

 public:
  // The window of a run in the application directory of `place`.
  TfrmMain(TRunPlatform platform, TRunPlace place, QWidget* parent = nullptr);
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

  // The run the window presents.
  TUpdateRun& Run() { return controller_->Run(); }

 public slots:
  void btnUpdateClick();
  void btnCloseClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BindControls();
  void CenterOnScreen();
  void ApplyArtwork();

  void SetText(TRunText which, const std::string& text) override;
  void SetBars(const TBarState& minor, const TBarState& major) override;
  void ShowBox(TRunBox kind, const std::string& text) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void CloseWindow() override;

  std::unique_ptr<Ui::frmMain> ui_;
  std::unique_ptr<TRunController> controller_;
};
