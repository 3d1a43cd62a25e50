// What keeps one run from spoiling another or going on past its end: the lock on the
// application directory, a close request, list entries named like work files, and the bar
// that each run starts from zero.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/posix/Files.h"
#include "support/ChildProcess.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "support/WindowFixture.h"

using test_support::ChildProcess;
using test_support::kBusy;
using test_support::kNoNewVersion;
using test_support::kSuccess;
using test_support::Question;
using test_support::ReadFile;
using test_support::Response;
using test_support::Server;
using test_support::UpdateList;
using test_support::WindowTest;
using test_support::WriteFile;
using ::testing::HasSubstr;

namespace {

// A list of version 2.0 naming the server's files `names`.
std::string List(const std::vector<std::string>& names) {
  UpdateList list("2.0");
  for (const std::string& name : names) list.File(Server().url("/" + name));
  return list.Text();
}

std::vector<std::string> Targets(const std::string& method) {
  std::vector<std::string> out;
  for (const auto& r : Server().requests())
    if (r.method == method) out.push_back(r.target);
  return out;
}

class RunGuardTest : public WindowTest {};

// A second real process started while the first waits at its question sends nothing, touches
// nothing, says so, and the first then finishes as if alone.
TEST_F(RunGuardTest, ASecondUpdaterOnTheSameDirectoryWaitsForNothingAndTouchesNothing) {
  WriteFile(app / "bad.bin", "old bad");
  WriteFile(app / "good.bin", "old good");
  const std::string good(200000, 'g');
  Server().on("*", "/list.ini", Response{.body = List({"good.bin", "bad.bin"})});
  Server().file("/good.bin", good);
  Server().on("*", "/bad.bin", Response{.body = std::string(5000, 'b'), .cutAfter = 1000});
  WriteConfig("/list.ini", "1.0");

  std::string secondOutput;
  std::size_t requestsBefore = 0;
  std::size_t requestsAfter = 0;
  bool secondEnded = false;
  onDialog = [&](const TDialogRequest& r) {
    if (r.Kind != TDialogKind::YesNo) return;
    requestsBefore = Server().requests().size();
    const std::string out = app / "second.out";
    ChildProcess second(
        {{UPDATE_DRIVER_PATH, app.path()}, {"QT_QPA_PLATFORM=offscreen"}, "/", out});
    secondEnded = second.WaitFor(std::chrono::seconds(60));
    secondOutput = ReadFile(out);
    DeleteFile(out);
    requestsAfter = Server().requests().size();
  };
  Click();

  EXPECT_TRUE(secondEnded);
  EXPECT_THAT(secondOutput, HasSubstr(std::string("dialog: ") + kBusy));
  EXPECT_EQ(requestsAfter, requestsBefore) << "the second run sent a request";
  EXPECT_EQ(Messages(), (std::vector<std::string>{Question("bad.bin"), kSuccess}));
  EXPECT_EQ(ReadFile(app / "good.bin"), good);
  EXPECT_EQ(ReadFile(app / "bad.bin"), "old bad");
}

TEST_F(RunGuardTest, ARunThatFindsTheDirectoryLockedSendsNoRequest) {
  WriteConfig("/list.ini", "1.0");
  Server().on("*", "/list.ini", Response{.body = List({"a.txt"})});
  Server().file("/a.txt", "new a");
  {
    const TDirectoryLock held(app.path());
    ASSERT_TRUE(held.Acquired());
    Click();
  }
  EXPECT_EQ(Messages(), std::vector<std::string>{kBusy});
  EXPECT_EQ(dialogs.at(0).Caption, "自动升级");
  EXPECT_EQ(dialogs.at(0).Kind, TDialogKind::Message);
  EXPECT_TRUE(Server().requests().empty());
  EXPECT_FALSE(PathExists(app / "list.ini"));
  EXPECT_EQ(ButtonText(), "升级");
  // Once the other holder is gone the next run goes ahead.
  dialogs.clear();
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
}

// The list trickles in; the window is closed part-way. The list that arrived is newer, yet no
// message shows, no size query goes out, and the window closes.
TEST_F(RunGuardTest, ACloseDuringTheListEndsTheRunWithoutAnotherStep) {
  std::string list = List({"a.txt", "b.txt"});
  list += std::string(20000, ';') + "\n";
  Server().on("*", "/list.ini",
              Response{.body = list, .trickleBytes = 200, .trickleIntervalMs = 5});
  Server().file("/a.txt", "new a");
  Server().file("/b.txt", "new b");
  WriteConfig("/list.ini", "1.0");
  During([&] { return form->pgbMinor->value() > 0; }, [&] { form->close(); });
  Click();

  EXPECT_TRUE(dialogs.empty()) << ::testing::PrintToString(Messages());
  EXPECT_TRUE(Targets("HEAD") == std::vector<std::string>{"/list.ini"});
  EXPECT_FALSE(PathExists(app / "a.txt"));
  EXPECT_FALSE(form->isVisible());
}

// An entry named like another entry's work file would be overwritten by that entry's download
// or removed by its clean-up, and one named like the lock file would replace it under the run:
// it is never requested, and the rest of the update goes on.
TEST_F(RunGuardTest, EntriesNamedLikeAnotherEntrysWorkFileAreRefused) {
  WriteFile(app / "a", "old a");
  Server().on("*", "/list.ini",
              Response{.body = List({"a.bak", "a", "a.del", "c.txt", kLockFileName})});
  for (const std::string name : {"a.bak", "a.del", kLockFileName})
    Server().file("/" + name, "wrong");
  Server().file("/a", "new a");
  Server().file("/c.txt", "new c");
  WriteConfig("/list.ini", "1.0");
  Click();

  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_EQ(ReadFile(app / "a"), "new a");
  EXPECT_EQ(ReadFile(app / "c.txt"), "new c");
  for (const char* method : {"HEAD", "GET"}) {
    EXPECT_THAT(Targets(method), ::testing::Not(::testing::Contains("/a.bak"))) << method;
    EXPECT_THAT(Targets(method), ::testing::Not(::testing::Contains("/a.del"))) << method;
    EXPECT_THAT(Targets(method),
                ::testing::Not(::testing::Contains(std::string("/") + kLockFileName)))
        << method;
  }
  EXPECT_FALSE(PathExists(app / "a.bak"));
  EXPECT_EQ(ReadFile(app / kLockFileName), "");
}

// The labels follow the display tick; at a question they show the file it is about, though a
// later file was the last to come down.
// The question names the failed file; the labels keep showing the last file downloaded.
TEST_F(RunGuardTest, AQuestionNamesItsFileWhileTheLabelsKeepTheLastDownload) {
  WriteFile(app / "a.txt", "old a");
  Server().on("*", "/list.ini", Response{.body = List({"a.txt", "b.txt"})});
  Server().on("*", "/a.txt", Response{.body = std::string(5000, 'a'), .cutAfter = 100});
  Server().file("/b.txt", "new b");
  WriteConfig("/list.ini", "1.0");
  std::string name;
  std::string size;
  onDialog = [&](const TDialogRequest& r) {
    if (r.Kind != TDialogKind::YesNo) return;
    name = test_support::Text(form->lbCurrentDownloadFileName->text());
    size = test_support::Text(form->lbFileSize->text());
  };
  Click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{Question("a.txt"), kSuccess}));
  EXPECT_EQ(name, "b.txt");
  EXPECT_EQ(size, "5");
}

TEST_F(RunGuardTest, TheOverallBarStartsEveryRunAtZero) {
  const std::string list = UpdateList("1.0").Line(std::string(20000, ';')).Text();
  Server().on("*", "/list.ini", Response{.body = list});
  WriteConfig("/list.ini", "1.0");
  Click();
  ASSERT_EQ(Messages(), std::vector<std::string>{kNoNewVersion});
  ASSERT_EQ(form->pgbMajor->value(), form->pgbMajor->maximum());

  // The second list is shorter than the bar's range: the bar shows its bytes alone, not the
  // first one's end.
  std::string shorter = UpdateList("1.0").Text();
  shorter += std::string(50 - shorter.size(), ';');
  Server().on("*", "/list.ini", Response{.body = shorter});
  Click();
  EXPECT_EQ(form->pgbMajor->maximum(), 100);
  EXPECT_EQ(form->pgbMajor->value(), 50);
}

}  // namespace
