#pragma once
// The updater's one window. It presents an update run, which it owns: its button starts and
// cancels the run, and the run's messages, questions and progress reach its boxes, labels and
// bars.
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "engine/UpdateRun.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class frmMain;
}

class TfrmMain : public QWidget, private TRunObserver {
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
  TUpdateRun& Run() { return *run_; }

 public slots:
  void btnUpdateClick();
  void btnCloseClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BindControls();
  void CenterOnScreen();
  void ApplyArtwork();
  // Cancels the run and shows the button's first text again.
  void StopUpdate();

  void Started() override;
  void ListAddress(const std::string& address) override;
  void Message(const std::string& text, const std::string& reason) override;
  bool Ask(const std::string& text, const std::string& caption, const std::string&) override;
  void Progress(const TProgressView& view, bool final) override;
  void Error(const std::string& text) override;
  void Ended(TRunOutcome outcome, bool said, const std::string& reason) override;

  std::unique_ptr<Ui::frmMain> ui_;
  std::unique_ptr<TUpdateRun> run_;
  // The name the label shows: the last file that began to come down.
  QString fileShown_;
};
