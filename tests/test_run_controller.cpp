// The window's rules, held once for both toolkits' windows, driven here through a window that
// records what it is told: the run's reports, and clicks and closes during real runs against
// the loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/RunPlace.h"
#include "support/EventTimer.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"
#include "support/UpdateList.h"
#include "ui/common/RunController.h"

using test_support::kNoNewVersion;
using test_support::kSuccess;
using test_support::ReadFile;
using test_support::Response;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::TempDir;
using test_support::TestPlatform;
using test_support::TEventTimer;
using test_support::UpdateList;
using test_support::WriteFile;

namespace {

using TCalls = std::vector<std::string>;

// Records each call as a line; its close box asks the controller, as both windows' do.
class TRecordingWindow : public TRunWindow {
 public:
  // The enumerator's value indexes kNames, so the five prefixes have to stand in the order
  // TRunText declares its values; a reordered enum would record every text under the wrong label.
  void SetText(TRunText which, const std::string& text) override {
    static const char* const kNames[] = {"button ", "list ", "name ", "size ", "rate "};
    calls.push_back(kNames[static_cast<int>(which)] + text);
  }
  // Writes position before maximum, minor bar first: {100, 40} and {100, 10} from FileView become
  // "bars 40/100 10/100".
  void SetBars(const TBarState& minor, const TBarState& major) override {
    calls.push_back("bars " + std::to_string(minor.Position) + "/" + std::to_string(minor.Maximum) +
                    " " + std::to_string(major.Position) + "/" + std::to_string(major.Maximum));
  }
  void ShowBox(TRunBox kind, const std::string& text) override {
    calls.push_back((kind == TRunBox::Error ? "error " : "message ") + text);
  }
  // The caption goes ahead of the text in the recorded line, the reverse of the parameter order,
  // so a question reads "ask 错误: go on?".
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    calls.push_back("ask " + caption + ": " + text);
    return answer;
  }
  // "close" records the request and "closed" the controller's consent, so a test can tell a close
  // refused during a run from one that went through. The null check covers the time after TearDown
  // has detached the controller.
  void CloseWindow() override {
    calls.push_back("close");
    if (controller && controller->MayClose()) {
      closed = true;
      calls.push_back("closed");
    }
  }

  // Not owned: Fresh points it at the fixture's controller and TearDown clears it before that
  // controller is destroyed.
  TRunController* controller = nullptr;
  TCalls calls;
  // Fresh leaves this as it is, so a test that sets it to false keeps that answer until it sets
  // another.
  bool answer = true;
  bool closed = false;
};

class RunControllerTest : public ::testing::Test {
 protected:
  // The test of real runs also calls this itself before each case, so the server has to be emptied
  // here for one case's requests and files not to count in the next.
  void SetUp() override {
    Server().reset();
    Fresh();
  }
  // A window and run that have seen nothing yet.
  void Fresh() {
    // Cleared before the new controller is built, so a call made by its constructor would show up
    // in the expected lists too.
    window.calls.clear();
    window.closed = false;
    // The "..." is the name label's first text, which the cases expect back as "name ..." until a
    // file has been named. The assignment destroys the previous controller, so the window's
    // pointer is renewed directly after it.
    controller = std::make_unique<TRunController>(window, TestPlatform(), RunPlaceInDir(app.path()),
                                                  100, 100, "...");
    window.controller = controller.get();
  }
  void TearDown() override {
    // The timers go first because their callbacks reach through this fixture to the controller.
    timers_.clear();
    window.controller = nullptr;
    controller.reset();
  }

  // Config.ini at 1.0 pointing at the server's list, which names a.txt of `version` with its
  // size and hash, as a published release does.
  void ServeList(const std::string& version, Response file = Response{.body = "new a"}) {
    // VERSION is fixed at 1.0, so the list's `version` decides the run: "1.0" brings nothing new,
    // "2.0" an update.
    WriteFile(app / "Config.ini",
              "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\n[INFO]\nVERSION=1.0\n");
    WriteFile(app / "a.txt", "old a");
    // SIZE and SHA256 are taken from the body here, before the response is moved into the server
    // below; after the move they would describe an emptied string.
    Server().on("*", "/list.ini",
                Response{.body = UpdateList(version)
                                     .File(Server().url("/a.txt"))
                                     .Key("SIZE", std::to_string(file.body.size()))
                                     .Key("SHA256", Sha256Hex(file.body))
                                     .Text()});
    Server().on("*", "/a.txt", std::move(file));
  }

  // Runs `action` once, from inside the run, as soon as a.txt is coming down.
  void WhileDownloading(std::function<void()> action) {
    // Shared, so that copies of the callback see the same flag. It is set before the action is
    // called, which keeps a tick that arrives during the action from starting it again.
    auto fired = std::make_shared<bool>(false);
    timers_.push_back(std::make_unique<TEventTimer>(10, [this, fired, action] {
      if (*fired || !controller->Run().Running() || Server().count("GET", "/a.txt") == 0) return;
      *fired = true;
      action();
    }));
  }

  // Where `line` first stands among the calls; the calls' size when it is not there.
  std::size_t Where(const std::string& line) const {
    // Finds the first occurrence only; a later repeat of the same line goes unseen.
    std::size_t at = 0;
    while (at < window.calls.size() && window.calls[at] != line) ++at;
    return at;
  }

  TempDir app;
  TRecordingWindow window;
  std::unique_ptr<TRunController> controller;

 private:
  std::vector<std::unique_ptr<TEventTimer>> timers_;
};

// The bar values are fixed, maximum first and position second; a size of -1 stands for a file
// whose size was not announced.
TProgressView FileView(const std::string& name, int64_t size) {
  TProgressView view;
  view.FileName = name;
  view.FileSize = size;
  view.Minor = {100, 40};
  view.Major = {100, 10};
  return view;
}

// The file name stays empty, so a case shows that the note covers the last name without replacing
// it.
TProgressView NoteView(const std::string& note) {
  TProgressView view;
  view.Note = note;
  return view;
}

TProgressView RateView(const std::string& rate, bool known) {
  TProgressView view;
  view.Rate = rate;
  view.RateKnown = known;
  return view;
}

TEST_F(RunControllerTest, TellsTheWindowWhatEachReportShows) {
  using TEvent = std::function<void(TRunObserver&)>;
  // The view is captured by value because the events run later, when the temporaries that built
  // them are gone.
  const auto progress = [](TProgressView view) {
    return [view](TRunObserver& o) { o.Progress(view, false); };
  };
  const struct {
    const char* what;
    std::vector<TEvent> events;
    TCalls calls;
  } cases[] = {
      {"a start makes the button cancel", {[](TRunObserver& o) { o.Started(); }}, {"button 取消"}},
      {"the list's address shows as read",
       {[](TRunObserver& o) { o.ListAddress("http://127.0.0.1/更新/list.ini"); }},
       {"list http://127.0.0.1/更新/list.ini"}},
      {"before any file the label keeps its first text",
       {progress(TProgressView{})},
       {"bars 0/0 0/0", "name ..."}},
      {"a file shows its name and announced size",
       {progress(FileView("a.txt", 5))},
       {"bars 40/100 10/100", "name a.txt", "size 5"}},
      {"a file without a size shows -1",
       {progress(FileView("b.txt", -1))},
       {"bars 40/100 10/100", "name b.txt", "size -1"}},
      {"the label keeps the last file's name between files",
       {progress(FileView("a.txt", 5)), progress(TProgressView{})},
       {"bars 40/100 10/100", "name a.txt", "size 5", "bars 0/0 0/0", "name a.txt"}},
      {"a waiting state shows over the name for as long as it lasts",
       {progress(FileView("a.txt", 5)), progress(NoteView("等待程序退出")),
        progress(TProgressView{})},
       {"bars 40/100 10/100", "name a.txt", "size 5", "bars 0/0 0/0", "name 等待程序退出",
        "bars 0/0 0/0", "name a.txt"}},
      {"the rate shows once measured",
       {progress(RateView("0B/S", false)), progress(RateView("12.3KB/S", true))},
       {"bars 0/0 0/0", "name ...", "bars 0/0 0/0", "rate 12.3KB/S", "name ..."}},
      {"messages and errors reach the window's boxes",
       {[](TRunObserver& o) { o.Message(kNoNewVersion, "why"); },
        [](TRunObserver& o) { o.Error("cannot create a.txt: denied"); }},
       {std::string("message ") + kNoNewVersion, "error cannot create a.txt: denied"}},
      {"a question shows its own caption",
       {[](TRunObserver& o) { EXPECT_TRUE(o.Ask("go on?", "错误", "reason")); }},
       {"ask 错误: go on?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    for (const TEvent& event : c.events) event(controller->Observer());
    // Compares the whole record, so an extra call fails a case just as a missing one does.
    EXPECT_EQ(window.calls, c.calls);
  }
}

TEST_F(RunControllerTest, OnlyAGoodEndClosesTheWindow) {
  const struct {
    TRunOutcome outcome;
    bool closes;
  } cases[] = {
      {TRunOutcome::None, false},
      {TRunOutcome::UpToDate, false},
      {TRunOutcome::UpdateAvailable, false},
      {TRunOutcome::Updated, true},
      {TRunOutcome::Cancelled, false},
      {TRunOutcome::Failed, false},
      {TRunOutcome::PartlyUpdated, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(OutcomeName(c.outcome));
    Fresh();
    // No run is under way here, so a close that is asked for is granted at once and "closed"
    // follows "close" directly.
    controller->Observer().Ended(c.outcome, true, "");
    EXPECT_EQ(window.calls, (c.closes ? TCalls{"close", "closed"} : TCalls{}));
  }
}

TEST_F(RunControllerTest, AQuestionTakesTheWindowsAnswer) {
  for (const bool answer : {true, false}) {
    window.answer = answer;
    EXPECT_EQ(controller->Observer().Ask("go on?", "错误", ""), answer);
  }
}

TEST_F(RunControllerTest, AnIdleWindowClosesAtOnce) {
  EXPECT_TRUE(controller->MayClose());
  controller->CloseClicked();
  EXPECT_EQ(window.calls, (TCalls{"button 升级", "close", "closed"}));
}

// Clicks and closes during real runs: what the window is told, and in which order.
TEST_F(RunControllerTest, ClicksAndClosesDuringARun) {
  // a.txt trickles in, so that the run is still under way when the window is closed.
  const Response slow{.body = std::string(4000, 'n'), .trickleBytes = 100, .trickleIntervalMs = 20};
  const struct {
    const char* what;
    std::string version;
    Response file;
    // The slow body is 4000 bytes in pieces of 100, 20 ms apart: 40 pieces, roughly 0.8 s in which
    // the polling timer can catch the download.
    std::function<void()> during;  // while a.txt comes down, if at all
    bool closed;
    // In the close box case "close" stands before "button 升级" because the click itself records it
    // while the run still refuses; "closed" comes only after the run's end.
    TCalls order;  // calls that come in this order, others between them
  } cases[] = {
      {"an update closes the window once the run has returned",
       "2.0",
       Response{.body = "new a"},
       nullptr,
       true,
       {"button 取消", std::string("message ") + kSuccess, "close", "button 升级", "closed"}},
      {"nothing new leaves the window open for another try",
       "1.0",
       Response{.body = "new a"},
       nullptr,
       false,
       {"button 取消", std::string("message ") + kNoNewVersion, "button 升级"}},
      {"the close box during a run closes once the run has returned",
       "2.0",
       slow,
       [this] { window.CloseWindow(); },
       true,
       {"button 取消", "close", "button 升级", "closed"}},
      {"the close button during a run closes once the run has returned",
       "2.0",
       slow,
       [this] { controller->CloseClicked(); },
       true,
       {"button 取消", "button 升级", "close", "closed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ServeList(c.version, c.file);
    bool openDuringRun = false;
    if (c.during)
      WhileDownloading([&] {
        c.during();
        // True only if the action really fired and left both the window open and the run going; it
        // stays false in the cases without an action.
        openDuringRun = !window.closed && controller->Run().Running();
      });
    controller->UpdateClicked();
    EXPECT_EQ(openDuringRun, static_cast<bool>(c.during));
    EXPECT_EQ(window.closed, c.closed);
    EXPECT_FALSE(controller->Run().Running());
    // Counted because Where stops at the first match and would miss a window closed twice.
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "closed"), c.closed ? 1 : 0);
    std::size_t last = 0;
    for (const std::string& line : c.order) {
      const std::size_t at = Where(line);
      // Where gives the record's size for a missing line, so this check tells absence from wrong
      // order.
      ASSERT_LT(at, window.calls.size()) << line;
      EXPECT_GE(at, last) << line;
      last = at;
    }
    // Drops the timer while the locals its callback refers to still exist. The framework's own
    // TearDown afterwards finds everything already empty, which it tolerates.
    TearDown();
  }
}

}  // namespace
