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
#include "platform/win32/Utf16.h"
#include "support/WinTempDir.h"

namespace {

using Args = std::vector<std::string>;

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
      {"--start of the host's command is not the program's",
       false,
       false,
       false,
       0,
       {"--wait", "42", "--relaunch", "--", "app.exe", "--start"},
       TElevation::Started,
       true,
       {"--elevated", "--start", "--wait", "42", "--relaunch", "--", "app.exe", "--start"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool started = false;
    Args startedWith;
    const TElevationSystem system{[&] { return c.writable; }, [&] { return c.elevated; },
                                  [&](const Args& args) {
                                    started = true;
                                    startedWith = args;
                                    return c.startError;
                                  }};
    EXPECT_EQ(ElevateIfNeeded(c.args, c.asked, system), c.outcome);
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(startedWith, c.startedWith);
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
