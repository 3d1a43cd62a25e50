/*
 * Table-driven checks of the small rules that turn an address, a version string or a program path
 * into names and decisions. The text functions are called on plain strings, row by row, with no
 * files touched. The last test differs: it sets the process-wide AppPath, ConfigFile and
 * AppFileName from the running binary and reads them back, so the order of its calls matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/ProcessPaths.h"
#include "core/GlobalFunction.h"
#include "core/RunPlace.h"
#include "platform/posix/ProgramPath.h"

namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

// Only '/' separates here: a query stays in the name, and a backslash does too. So "a/..\x.dll"
// yields "..\x.dll", which IsPlainFileName must then refuse.
TEST(GlobalFunction, UrlFileNameIsTheTextAfterTheLastSlash) {
  const TextCase cases[] = {
      {"http://h/", ""},
      {"http://host/dir/list.ini", "list.ini"},
      {"a/b/c.ini", "c.ini"},
      {"c.ini", "c.ini"},
      {"", ""},
      {"x/list.ini?v=2", "list.ini?v=2"},
      {"a/..\\x.dll", "..\\x.dll"},
      {"a//b", "b"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(GetUrlFileName(c.input), c.expected);
  }
}

// Versions compare as text, not as numbers: "1.10" against "1.9" differs first at '1' < '9', so
// the remote 1.9 counts as newer. An empty string on either side is never newer. Bytes from 0x80
// up sort after ASCII, and a NUL does not end the comparison.
TEST(GlobalFunction, IsNewerComparesBytesAsUnsigned) {
  struct Case {
    std::string local;
    std::string remote;
    bool newer;
  };
  const Case cases[] = {
      {"1.10", "1.9", true},
      {"1.9", "1.10", false},
      {"1.0", "1.0.1", true},
      {"1.0.1", "1.0", false},
      {"1.0", "1.0", false},
      {"", "2", false},
      {"2", "", false},
      {"", "", false},
      {"a", "\xE4", true},
      {"\xE4", "a", false},
      {"\x7F", "\x80", true},
      {std::string("a\0b", 3), std::string("a\0c", 3), true},
      {std::string("a\0", 2), "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.local << "\" vs \"" << c.remote << '"');
    EXPECT_EQ(IsNewer(c.local, c.remote), c.newer);
  }
}

// A slash, backslash or colon anywhere refuses a name, as does being exactly "." or "..", while
// dots within a longer name are fine. The updater's own files are matched by whole name, so the
// same name with ".bak" added stays plain. The empty name counts as plain too.
TEST(GlobalFunction, PlainFileNamesStayInTheApplicationDirectory) {
  struct Case {
    std::string name;
    bool plain;
  };
  const Case cases[] = {
      {"x.dll", true},
      {"..x", true},
      {"a.b", true},
      {"x..", true},
      {"", true},
      {"..\\x.dll", false},
      {"sub\\x.dll", false},
      {"c:x.dll", false},
      {".", false},
      {"..", false},
      {"sub/x.dll", false},
      {"/x.dll", false},
      {"x.dll:", false},
      {"C:\\x.dll", false},
      // The updater's own state file and its new copy.
      {".updater-state", false},
      {".updater-state.new", false},
      {".updater-state.bak", true},
      {"updater-state", true},
      // The installation's own settings.
      {"Updater.ini", false},
      {"Updater.ini.bak", true},
      // The record of the last run's entries and its new copy.
      {".updater-entries", false},
      {".updater-entries.new", false},
      {".updater-entries.bak", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPlainFileName(c.name), c.plain);
  }
}

TEST(RunPlace, ADirectoryEndsWithSlashAndHoldsConfigIni) {
  const TextCase cases[] = {
      {"/tmp/updater-app", "/tmp/updater-app/"},
      {"/tmp/updater-app/", "/tmp/updater-app/"},
      {"relative/dir", "relative/dir/"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.input);
    const TRunPlace place = RunPlaceInDir(c.input);
    EXPECT_EQ(place.dir, c.expected);
    // The file name is appended without a separator, so this holds only because dir ends in
    // exactly one slash.
    EXPECT_EQ(place.configFile, c.expected + "Config.ini");
    EXPECT_EQ(place.programName, "updater");  // the name it ships under
  }
}

TEST(RunPlace, AProgramsPathSplitsIntoItsDirectoryAndItsName) {
  const struct {
    const char* path;
    const char* dir;
    const char* name;
  } cases[] = {
      {"/opt/app/updater", "/opt/app/", "updater"},
      {"/opt/app/my updater", "/opt/app/", "my updater"},
      {"C:/Program Files/App/updater.exe", "C:/Program Files/App/", "updater.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const TRunPlace place = RunPlaceOfProgram(c.path);
    EXPECT_EQ(place.dir, c.dir);
    EXPECT_EQ(place.configFile, std::string(c.dir) + "Config.ini");
    EXPECT_EQ(place.programName, c.name);
  }
}

// The program's start: the running binary's own directory and name, kept for every run it makes.
TEST(ProcessPaths, TheStartSetsTheDirectoryOfTheRunningBinary) {
  // The link is resolved first, since its own path would give "/proc/self/" as the directory and
  // "exe" as the name.
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(ProgramPath(), exe.string());
  SetProgramPath(ProgramPath());
  // parent_path() drops the trailing slash, which AppPath must have.
  EXPECT_EQ(AppPath, exe.parent_path().string() + "/");
  EXPECT_TRUE(std::filesystem::exists(AppPath + exe.filename().string()));
  EXPECT_EQ(ConfigFile, AppPath + "Config.ini");
  EXPECT_EQ(AppFileName, exe.filename().string());
  // Taken before SetAppPath below moves the directory, while all three values still describe the
  // running binary.
  const TRunPlace place = ProcessPlace();
  EXPECT_EQ(place.dir, AppPath);
  EXPECT_EQ(place.configFile, ConfigFile);
  EXPECT_EQ(place.programName, AppFileName);
  SetAppPath("/tmp/elsewhere");  // a directory alone leaves the program's name
  EXPECT_EQ(AppPath, "/tmp/elsewhere/");
  EXPECT_EQ(ConfigFile, "/tmp/elsewhere/Config.ini");
  EXPECT_EQ(AppFileName, exe.filename().string());
}

}  // namespace
