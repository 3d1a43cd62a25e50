#pragma once
// A run in a temporary application directory, with no window: a recording observer answers its
// questions and keeps what it said, and the run talks to the loopback server.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/GlobalFunction.h"
#include "core/RunPlace.h"
#include "core/StateFileName.h"
#include "engine/UpdateRun.h"
#include "support/AppEntries.h"
#include "support/EventTimer.h"
#include "support/RecordingObserver.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"

namespace test_support {

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Server().reset();
    observer.onSaid = [this](const TObserved& what) {
      if (onDialog) onDialog(what);
    };
    observer.answer = [this] { return answerYes; };
    run = std::make_unique<TUpdateRun>(TestPlatform(), place, observer);
  }
  void TearDown() override {
    run.reset();
    timers_.clear();
  }

  // Config.ini pointing at the server's list, with the given local version.
  void WriteConfig(const std::string& listTarget, const std::string& version) {
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url(listTarget) +
                                      "\n[INFO]\nVERSION=" + version + "\n");
  }

  // The texts of what the run said so far, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& d : observer.said) out.push_back(d.Text);
    return out;
  }

  // As the window's button does: starts a run, or cancels the one under way.
  void Click() {
    if (run->Execute()) run->StopUpdate();
  }
  // A new run in the application directory `dir`, reporting to the same observer.
  void RunIn(const std::string& dir) {
    place = RunPlaceInDir(dir);
    run = std::make_unique<TUpdateRun>(TestPlatform(), place, observer);
  }
  // Readies another run in the same test: no scripts, requests or messages yet.
  void StartClean() {
    Server().reset();
    observer.said.clear();
  }
  std::string LastFileName() const { return observer.LastFileName(); }

  // Runs `action` once, from inside a run, as soon as `when` holds. The check rides on a
  // timer, so it runs where the run lets events through: during a transfer.
  void During(std::function<bool()> when, std::function<void()> action) {
    auto fired = std::make_shared<bool>(false);
    timers_.push_back(std::make_unique<TEventTimer>(10, [fired, when, action] {
      if (*fired || !when()) return;
      *fired = true;
      action();
    }));
  }

  std::set<std::string> Names() const { return AppEntryNames(place.dir); }

  TempDir app;
  TRunPlace place = RunPlaceInDir(app.path());
  TRecordingObserver observer;
  // What the run said so far (messages, questions, errors), in order.
  std::vector<TObserved>& dialogs = observer.said;
  std::unique_ptr<TUpdateRun> run;
  std::function<void(const TObserved&)> onDialog;
  bool answerYes = true;

 private:
  std::vector<std::unique_ptr<TEventTimer>> timers_;
};

}  // namespace test_support
