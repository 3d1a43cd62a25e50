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
#include "support/TestPlatform.h"

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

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
    EXPECT_EQ(LogFilePath(test_support::TestIni(), config, dir.path()), c.expected) << c.ini;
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

// A line may quote any URL of the run: the list's, a file's, one in a server's error. None of
// them shows its "user:password@".
TEST(RunLogTest, NoLineShowsTheCredentialsOfAUrl) {
  TempDir dir;
  TPosixRunFiles files;
  TRunLog log(files);
  log.SetPath(dir / "u.log");
  const struct {
    const char* line;
    const char* written;
  } cases[] = {
      {"HEAD http://user:secret@h/list.ini: HTTP/1.1 200 OK",
       "HEAD http://***@h/list.ini: HTTP/1.1 200 OK"},
      {"GET https://user:secret@h:8080/a.txt: HTTP/1.1 200 OK, 5 bytes",
       "GET https://***@h:8080/a.txt: HTTP/1.1 200 OK, 5 bytes"},
      {"refused http://secret@h/..", "refused http://***@h/.."},
      {"redirect 302 http://u:secret@a/x -> http://v:secret@b/y",
       "redirect 302 http://***@a/x -> http://***@b/y"},
      {"GET http://h/a@b.txt: HTTP/1.1 200 OK", "GET http://h/a@b.txt: HTTP/1.1 200 OK"},
  };
  std::string expected;
  for (const auto& c : cases) {
    log.Line(c.line);
    expected += std::string(c.written) + "\n";
  }
  std::string text = ReadFile(dir / "u.log");
  std::string lines;  // without the time stamps
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines += text.substr(at + 24, end + 1 - (at + 24));
    at = end + 1;
  }
  EXPECT_EQ(lines, expected);
  EXPECT_THAT(text, Not(HasSubstr("secret")));
}

// The lines name the installation's servers and files: a new log, and the one that starts
// after the old moved aside, are the user's alone, whatever the umask allows.
TEST(RunLogTest, ANewLogIsReadableByItsUserAlone) {
  TempDir dir;
  TPosixRunFiles files;
  TRunLog log(files);
  log.SetPath(dir / "u.log");
  const mode_t umask = ::umask(022);
  log.Line("first");
  const auto mode = [&](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode(dir / "u.log"), 0600u);
  const std::string line(1000, 'x');
  for (int i = 0; i < 1100; ++i) log.Line(line);  // past the limit: the log moves aside
  ::umask(umask);
  ASSERT_TRUE(std::filesystem::exists(dir / "u.log.1"));
  EXPECT_EQ(mode(dir / "u.log"), 0600u);
}

// Another user's file at the log's name (one writable by all, planted where the log goes) would
// hand that user every line: it is left alone, as the lock file of another user is, and
// standard error says why.
TEST(RunLogTest, ALogOfAnotherUsersIsLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the file to another user";
  TempDir dir;
  const std::string path = dir / "u.log";
  WriteFile(path, "planted\n");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  TPosixRunFiles files;
  TRunLog log(files);
  log.SetPath(path);
  ::testing::internal::CaptureStderr();
  log.Line("GET http://h/a.txt: HTTP/1.1 200 OK");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadFile(path), "planted\n");
  EXPECT_THAT(said, HasSubstr(path));
  EXPECT_THAT(said, HasSubstr("belongs to another user"));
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
