// The vendor's log: where it goes, what a line looks like, and that it stays small.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "RunLog.h"
#include "support/TempDir.h"

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;
using ::testing::MatchesRegex;

TEST(RunLogTest, TheConfigNamesTheFileAbsoluteOrBesideTheProgram) {
  TempDir dir;
  const std::string config = dir / "Config.ini";
  const struct {
    const char* ini;
    std::string expected;
  } cases[] = {
      {"[UPDATE]\nLISTADDRESS=x\n", ""},
      {"[UPDATE]\nLOGFILE=update.log\n", dir / "update.log"},
      {"[update]\nlogfile = \"/var/tmp/u.log\"\n", "/var/tmp/u.log"},
  };
  for (const auto& c : cases) {
    WriteFile(config, c.ini);
    EXPECT_EQ(LogFilePath(config, dir.path()), c.expected) << c.ini;
  }
}

TEST(RunLogTest, EachEventIsOneTimestampedLine) {
  TempDir dir;
  TRunLog log;
  log.Line("not written anywhere");
  log.SetPath(dir / "u.log");
  log.Line("GET http://h/list.ini: HTTP/1.1 200 OK");
  log.Line("a server's\r\ntwo lines");
  const std::string text = ReadFile(dir / "u.log");
  EXPECT_THAT(text, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\\.[0-9]{3} "
                                 "GET http://h/list.ini: HTTP/1.1 200 OK\n"
                                 "[0-9-]{10} [0-9:.]{12} a server's  two lines\n"));
}

TEST(RunLogTest, AFullLogMovesAsideAndStartsAnew) {
  TempDir dir;
  TRunLog log;
  log.SetPath(dir / "u.log");
  const std::string line(1000, 'x');
  for (int i = 0; i < 2200; ++i) log.Line(line);  // about 2.2 MiB
  const auto size = std::filesystem::file_size(dir / "u.log");
  const auto old = std::filesystem::file_size(dir / "u.log.1");
  EXPECT_LE(size, std::uintmax_t(kRunLogLimit));
  EXPECT_LE(old, std::uintmax_t(kRunLogLimit));
  EXPECT_GT(old, std::uintmax_t(kRunLogLimit) - 2000);
  EXPECT_FALSE(std::filesystem::exists(dir / "u.log.1.1"));
}

TEST(RunLogTest, ALinkAtTheLogsNameIsNotFollowed) {
  TempDir dir;
  WriteFile(dir / "target", "untouched");
  std::filesystem::create_symlink(dir / "target", dir / "u.log");
  TRunLog log;
  log.SetPath(dir / "u.log");
  log.Line("entry");
  EXPECT_EQ(ReadFile(dir / "target"), "untouched");
}

}  // namespace
