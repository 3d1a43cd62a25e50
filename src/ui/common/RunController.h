#pragma once
// The window's rules, once for every toolkit: the button starts a run or cancels the one under
// way, closing during a run cancels it and closes once it has returned, a run that ends well
// closes the window, and the file label keeps the last name that began to come down. The
// window forwards its events here and draws what it is told through TRunWindow.
#include <memory>
#include <string>

#include "engine/UpdateRun.h"
#include "ui/common/RunWindow.h"

class TRunController : private TRunObserver {
 public:
  // A run in the directory of `place` whose bars hold `minorMaximum` and `majorMaximum`;
  // `firstFileName` is what the file label shows before any file has come.
  TRunController(TRunWindow& window, TRunPlatform platform, TRunPlace place, int minorMaximum,
                 int majorMaximum, std::string firstFileName);
  ~TRunController() override;
  TRunController(const TRunController&) = delete;
  TRunController& operator=(const TRunController&) = delete;

  TUpdateRun& Run() { return *run_; }
  // How the run reaches the window; the run calls it, and so may a test.
  TRunObserver& Observer() { return *this; }

  // The button: starts a run, or cancels the one under way.
  void UpdateClicked();
  void CloseClicked();
  // The window is asked to close: true when it may close now; during a run, false, and the
  // window closes once the run has returned.
  bool MayClose();

 private:
  void StopUpdate();

  void Started() override;
  void ListAddress(const std::string& address) override;
  void Message(const std::string& text, const std::string& reason) override;
  bool Ask(const std::string& text, const std::string& caption, const std::string&) override;
  void Progress(const TProgressView& view, bool final) override;
  void Error(const std::string& text) override;
  void Ended(TRunOutcome outcome, bool said, const std::string& reason) override;

  TRunWindow& window_;
  std::unique_ptr<TUpdateRun> run_;
  // The name the label shows: the last file that began to come down.
  std::string fileShown_;
};
