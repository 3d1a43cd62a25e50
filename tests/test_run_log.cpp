// The vendor's log: where it goes, what a line looks like, and that it stays small.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "engine/RunLog.h"
#include "platform/posix/PosixRunFiles.h"
#include "support/TempDir.h"

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Whatever a FIFO's reader finds in it, without waiting.
std::string Drain(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
  return out;
}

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
  TPosixRunFiles files;
  TRunLog log(files);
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
  TPosixRunFiles files;
  TRunLog log(files);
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
  TPosixRunFiles files;
  TRunLog log(files);
  log.SetPath(dir / "u.log");
  log.Line("entry");
  EXPECT_EQ(ReadFile(dir / "target"), "untouched");
}

// Nothing but a regular file of one link is written: a FIFO would hold the run up (or take the
// lines away), a second link would write into another file. Each is left alone, and standard
// error says so once, however many lines follow.
TEST(RunLogTest, OnlyARegularFileOfOneLinkIsWritten) {
  const struct {
    const char* what;
    std::function<void(const std::string& log, const std::string& other)> plant;
    bool reader;  // a reader holds the FIFO open
  } cases[] = {
      {"a FIFO nobody reads", [](auto& log, auto&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); },
       false},
      {"a FIFO with a reader", [](auto& log, auto&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); },
       true},
      {"a second link of another file",
       [](auto& log, auto& other) { ASSERT_EQ(::link(other.c_str(), log.c_str()), 0); }, false},
      {"a directory", [](auto& log, auto&) { std::filesystem::create_directory(log); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "u.log";
    WriteFile(dir / "other", "untouched");
    c.plant(path, dir / "other");
    const int reader = c.reader ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    TPosixRunFiles files;
    TRunLog log(files);
    log.SetPath(path);
    ::testing::internal::CaptureStderr();
    auto written = std::async(std::launch::async, [&] {
      log.Line("first");
      log.Line("second");
    });
    if (written.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Frees the blocked writer, so that the test itself ends.
      const int release = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      written.wait();
      ::close(release);
      ADD_FAILURE() << "the log blocked the run";
      ::testing::internal::GetCapturedStderr();
      continue;  // the next line would block again
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_THAT(said, HasSubstr(path));
    // The next run says it again.
    log.SetPath(path);
    ::testing::internal::CaptureStderr();
    log.Line("third");
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(path));
    if (reader >= 0) {
      EXPECT_EQ(Drain(reader), "");
      ::close(reader);
    }
    EXPECT_EQ(ReadFile(dir / "other"), "untouched");
  }
}

}  // namespace
