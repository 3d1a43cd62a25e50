// A server that sends its headers and then nothing: a run without a window gives up after
// STALLSECONDS, as on a cut-off transfer, while the window waits for as long as it takes, since
// its user has 取消.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include "support/ChildProcess.h"
#include "support/RunProgram.h"
#endif
#include "support/ConnectionDropper.h"
#include "support/RunFixture.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"

namespace {

namespace fs = std::filesystem;
using test_support::ConnectionDropper;
using test_support::ReadFile;
using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::TempDir;
using test_support::TObserved;
using test_support::TObservedKind;
using test_support::UpdateList;
using test_support::WriteFile;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// The list is there, but its body never comes; or the list comes and a file's body stalls.
void ServeStall(bool fileStalls) {
  Server().reset();
  const Response stall{
      .headers = {{"Content-Length", "5000"}}, .contentLength = false, .stallAfterHeaders = true};
  const std::string list = UpdateList("2.0").File(Server().url("/a.txt")).Text();
  Server().on("HEAD", "/list.ini", Response{.body = list});
  Server().on("GET", "/list.ini", fileStalls ? Response{.body = list} : stall);
  Server().on("HEAD", "/a.txt", Response{.body = std::string(5000, 'a')});
  Server().on("GET", "/a.txt", stall);
}

std::string ConfigText(const std::string& extra) {
  return "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\nLOGFILE=update.log\n" + extra +
         "[INFO]\nVERSION=1.0\n";
}

// The program as a child process: POSIX only; Windows runs updater.exe in its own scripts.
#ifndef _WIN32
using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::ProgramResult;
using test_support::RunProgram;

const std::vector<std::string> kNoDisplayNoProxy = {
    "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "http_proxy", "all_proxy", "ALL_PROXY"};

TEST(UnattendedStallTest, ARunWithoutAWindowGivesUpOnASilentServer) {
  const int stallSeconds = 2;
  const struct {
    const char* name;
    const char* mode;
    bool fileStalls;
    int exitCode;  // the list fails the run; a file is asked about, and "否" stops it
  } cases[] = {
      {"--quiet, the list's body stalls", "--quiet", false, 1},
      {"--check, the list's body stalls", "--check", false, 1},
      {"--quiet, a file's body stalls", "--quiet", true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir app;
    fs::copy_file(UPDATER_PATH, app / "updater");
    WriteFile(app / "a.txt", "old a");
    WriteFile(app / "Config.ini",
              ConfigText("STALLSECONDS=" + std::to_string(stallSeconds) + "\n"));
    ServeStall(c.fileStalls);
    ConnectionDropper guard(nullptr, std::chrono::seconds(20));  // ends a run that would hang
    const auto start = Clock::now();
    const ProgramResult r = RunProgram({app / "updater", c.mode}, app.path(), kNoDisplayNoProxy);
    const auto took = Clock::now() - start;
    EXPECT_FALSE(guard.TimedOut()) << "the run waited for ever";
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // A bound on the wait, not a speed goal: the limit plus the program's start and end.
    EXPECT_LT(took, std::chrono::seconds(stallSeconds + 2));
    EXPECT_GE(took, std::chrono::seconds(stallSeconds) - std::chrono::milliseconds(100));
    EXPECT_EQ(ReadFile(app / "a.txt"), "old a");
    EXPECT_THAT(ReadFile(app / "update.log"), HasSubstr("run ended: "));
  }
}

TEST(UnattendedStallTest, NoLimitWaitsUntilTheServerGoesAway) {
  TempDir app;
  fs::copy_file(UPDATER_PATH, app / "updater");
  WriteFile(app / "Config.ini", ConfigText("STALLSECONDS=0\n"));
  ServeStall(false);
  std::vector<std::string> env = kNoDisplayNoProxy;
  ChildProcess run(ChildOptions{.argv = {app / "updater", "--quiet"},
                                .env = env,
                                .cwd = app.path(),
                                .outPath = app / "out.txt"});
  // Well past the default's first seconds, the run still waits...
  EXPECT_FALSE(run.WaitFor(std::chrono::seconds(3))) << run.Describe();
  // ...until the server goes away: the list is cut off, and the run fails.
  Server().dropConnections();
  ASSERT_TRUE(run.WaitFor(std::chrono::seconds(20)));
  EXPECT_TRUE(run.ExitedWith(1)) << run.Describe();
}
#endif  // _WIN32

class WindowStallTest : public RunTest {};

TEST_F(WindowStallTest, TheWindowWaitsPastTheLimitAndCancelStillWorks) {
  for (bool fileStalls : {false, true}) {
    SCOPED_TRACE(fileStalls ? "a file's body stalls" : "the list's body stalls");
    StartClean();
    WriteFile(app / "a.txt", "old a");
    WriteFile(app / "Config.ini", ConfigText("STALLSECONDS=1\n"));
    ServeStall(fileStalls);
    const std::string stalled = fileStalls ? "/a.txt" : "/list.ini";
    Clock::time_point asked{};
    bool stillRunning = false;
    During(
        [&] {
          if (Server().count("GET", stalled) == 0) return false;
          if (asked == Clock::time_point{}) asked = Clock::now();
          return Clock::now() - asked >= std::chrono::seconds(3);
        },
        [&] {
          stillRunning = run->Running();
          Click();  // 取消
        });
    ConnectionDropper guard(nullptr, std::chrono::seconds(20));
    Click();
    EXPECT_FALSE(guard.TimedOut()) << "取消 did not end the run";
    EXPECT_TRUE(stillRunning) << "the window gave up by itself";
    EXPECT_FALSE(run->Downloading);  // the window shows 升级
    // A cancelled list goes on with what arrived (nothing), as it always has; a cancelled
    // file stops the run without a word.
    if (fileStalls) {
      EXPECT_EQ(run->Outcome(), TRunOutcome::Cancelled);
      EXPECT_TRUE(dialogs.empty()) << dialogs.front().Text;
    } else {
      EXPECT_EQ(Messages(), std::vector<std::string>{test_support::kNoNewVersion});
    }
    EXPECT_EQ(ReadFile(app / "a.txt"), "old a");
  }
}

}  // namespace
