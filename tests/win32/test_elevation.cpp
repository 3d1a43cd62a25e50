// The window mode's request for an administrator's rights: when it asks, with which
// arguments, and what a refusal leads to; the directory probe and the argument quoting on the
// real system.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/win32/Elevation.h"
#include "app/win32/Relaunch.h"
#include "app/win32/WindowsModes.h"
#include "cli/CommandLine.h"
#include "platform/win32/system/Utf16.h"
#include "support/WinTempDir.h"

namespace {

using Args = std::vector<std::string>;

// Started by the test of the real start as the elevated copy: ends at once with this code.
const bool kEndsAtOnce = [] {
  if (const char* code = std::getenv("UPDATER_TEST_EXIT_WITH")) std::_Exit(std::atoi(code));
  return false;
}();

TEST(Elevation, AsksOnlyForAnUnwritableDirectoryAndOnlyOnce) {
  const struct {
    const char* what;
    bool asked, writable, elevated;
    unsigned long startError;  // what starting the elevated copy gives
    Args args;
    TElevation outcome;
    bool started;
    Args startedWith;
  } cases[] = {
      {"writable", false, true, false, 0, {}, TElevation::NotNeeded, false, {}},
      {"already elevated", false, false, true, 0, {}, TElevation::NotNeeded, false, {}},
      // Where Windows starts the copy without more rights, it must not ask again, and again.
      {"the elevated copy", true, false, false, 0, {"--start"}, TElevation::NotNeeded, false, {}},
      {"accepted",
       false,
       false,
       false,
       0,
       {},
       TElevation::Started,
       true,
       {"--elevated", "--start"}},
      {"declined",
       false,
       false,
       false,
       ERROR_CANCELLED,
       {},
       TElevation::Declined,
       true,
       {"--elevated", "--start"}},
      {"cannot start",
       false,
       false,
       false,
       ERROR_FILE_NOT_FOUND,
       {},
       TElevation::Failed,
       true,
       {"--elevated", "--start"}},
      {"--start kept once",
       false,
       false,
       false,
       0,
       {"--start", "--wait", "42"},
       TElevation::Started,
       true,
       {"--elevated", "--start", "--wait", "42"}},
      // The host's command stays with this copy, which relaunches it as the user.
      {"--start of the host's command is not the program's",
       false,
       false,
       false,
       0,
       {"--wait", "42", "--relaunch", "--", "app.exe", "--start"},
       TElevation::Started,
       true,
       {"--elevated", "--start", "--wait", "42"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool started = false;
    Args startedWith;
    const TElevationSystem system{[&] { return c.writable; }, [&] { return c.elevated; },
                                  [&](const Args& args) {
                                    started = true;
                                    startedWith = args;
                                    return TElevatedEnd{c.startError, 0};
                                  }};
    EXPECT_EQ(ElevateIfNeeded(c.args, c.asked, system).outcome, c.outcome);
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(startedWith, c.startedWith);
  }
}

// Which process ran the window and which started the host again, with what code.
struct TStarts {
  std::vector<std::string> windows;                     // "parent" or "elevated copy"
  std::vector<std::pair<std::string, int>> relaunches;  // who, UPDATER_EXIT
};

// The window mode of one process: `who` names it; `needsRights` its directory refuses it, and
// an accepted prompt runs the elevated copy through the same code with the arguments it gets.
int RunAs(const std::string& who, Args args, bool needsRights, int windowCode, TStarts& starts) {
  const bool elevatedCopy = TakeElevatedMarker(args);
  const TCommandLine cl = ParseCommandLine(args);
  EXPECT_EQ(cl.Error, "") << who;
  const TWindowedSystem system{
      {[needsRights] { return !needsRights; }, [] { return false; },
       [&](const Args& copyArgs) {
         return TElevatedEnd{0, RunAs("elevated copy", copyArgs, needsRights, windowCode, starts)};
       }},
      [&] {
        starts.windows.push_back(who);
        return windowCode;
      },
      [&](const Args& command, int code) {
        EXPECT_EQ(command, Args{"app.exe"}) << who;
        starts.relaunches.emplace_back(who, code);
      }};
  return RunWindowed(cl, args, elevatedCopy, system);
}

// The non-elevated program waits for the elevated copy, ends with its code, and relaunches the
// host itself, as the user; the elevated copy never does. With --wait after every end.
TEST(Elevation, TheParentEndsWithTheElevatedCopysCodeAndRelaunchesAsTheUser) {
  using Relaunches = std::vector<std::pair<std::string, int>>;
  const Args waitAndRelaunch = {"--start", "--wait", "42", "--relaunch", "--", "app.exe"};
  const Args relaunchOnly = {"--start", "--relaunch", "--", "app.exe"};
  const struct {
    const char* what;
    Args args;
    bool needsRights;
    int windowCode;  // the window's exit code, wherever it runs
    Args windows;
    Relaunches relaunches;
  } cases[] = {
      {"elevated, updated", waitAndRelaunch, true, 3, {"elevated copy"}, {{"parent", 3}}},
      {"elevated, failed, --wait", waitAndRelaunch, true, 1, {"elevated copy"}, {{"parent", 1}}},
      {"elevated, cancelled, --wait", waitAndRelaunch, true, 4, {"elevated copy"}, {{"parent", 4}}},
      {"elevated, failed, no --wait", relaunchOnly, true, 1, {"elevated copy"}, {}},
      {"elevated, updated, no --wait", relaunchOnly, true, 3, {"elevated copy"}, {{"parent", 3}}},
      {"not needed, updated", waitAndRelaunch, false, 3, {"parent"}, {{"parent", 3}}},
      {"not needed, up to date, --wait", waitAndRelaunch, false, 0, {"parent"}, {{"parent", 0}}},
      {"not needed, up to date, no --wait", relaunchOnly, false, 0, {"parent"}, {}},
      {"a --wait it cannot keep", waitAndRelaunch, false, 64, {"parent"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TStarts starts;
    EXPECT_EQ(RunAs("parent", c.args, c.needsRights, c.windowCode, starts), c.windowCode);
    EXPECT_EQ(starts.windows, c.windows);
    EXPECT_EQ(starts.relaunches, c.relaunches);
  }
}

// The marker counts only in front: a host command's own "--elevated" stays the host's.
TEST(Elevation, TheMarkerIsTakenOnlyFromTheFront) {
  const struct {
    Args args;
    bool marked;
    Args rest;
  } cases[] = {
      {{}, false, {}},
      {{"--elevated", "--start"}, true, {"--start"}},
      {{"--start", "--elevated"}, false, {"--start", "--elevated"}},
      {{"--start", "--relaunch", "--", "--elevated"},
       false,
       {"--start", "--relaunch", "--", "--elevated"}},
  };
  for (auto c : cases) {
    const Args before = c.args;
    EXPECT_EQ(TakeElevatedMarker(c.args), c.marked) << ::testing::PrintToString(before);
    EXPECT_EQ(c.args, c.rest);
  }
}

// The elevated copy's arguments reach it as they were: CommandLineToArgvW splits the quoted
// line back into them.
TEST(Elevation, ArgumentsSurviveTheQuoting) {
  const Args args = {"--start",    "--relaunch", "--",       "C:\\Program Files\\应用\\app.exe",
                     "say \"hi\"", "trailing\\", "a\\\\\"b", "",
                     "tab\there"};
  const std::wstring line = L"updater.exe " + QuoteCommandLine(args);
  int count = 0;
  wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  Args back;
  for (int i = 1; i < count; ++i) back.push_back(Utf16ToUtf8(split[i]));
  LocalFree(split);
  EXPECT_EQ(back, args);
}

// Wine has no UAC: "runas" starts the copy as it is, so what shows here is the wait for it and
// its exit code, which the program then ends with.
TEST(Elevation, TheRealStartWaitsForTheCopyAndGivesItsExitCode) {
  const win32_test::TWinTempDir dir;
  for (const wchar_t* code : {L"7", L"0"}) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"UPDATER_TEST_EXIT_WITH", code));
    const TElevatedEnd end = WindowsElevation(Utf16ToUtf8(dir.Dir())).runElevated({"--start"});
    SetEnvironmentVariableW(L"UPDATER_TEST_EXIT_WITH", nullptr);
    EXPECT_EQ(end.error, 0u);
    EXPECT_EQ(end.exitCode, std::stoi(Utf16ToUtf8(code)));
  }
  EXPECT_FALSE(kEndsAtOnce);
}

TEST(Elevation, AWritableDirectoryIsSeenAsOneAndKeepsNoProbe) {
  const win32_test::TWinTempDir dir;
  EXPECT_TRUE(WindowsElevation(Utf16ToUtf8(dir.Dir())).directoryWritable());
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((dir.Dir() + L"\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::wstring> names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  EXPECT_TRUE(names.empty()) << Utf16ToUtf8(names.front());
}

// A directory the host made immutable (chattr +i), which refuses even root: as Program Files
// refuses an ordinary user.
TEST(Elevation, ADirectoryThatRefusesWritingIsSeenAsOne) {
  const char* locked = std::getenv("UPDATER_LOCKED_DIR");
  if (!locked || !*locked) GTEST_SKIP() << "the host could not make an immutable directory";
  EXPECT_FALSE(WindowsElevation(locked).directoryWritable()) << locked;
}

}  // namespace
