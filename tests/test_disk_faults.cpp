// Update runs on a disk that fills up or a directory that cannot be written: a download that
// cannot be stored fails like one that did not arrive, and nothing partial is installed.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/posix/DirectWriter.h"
#include "platform/posix/Files.h"
#include "platform/posix/PosixRunFiles.h"
#include "support/RunFixture.h"
#include "support/ShownTexts.h"
#include "support/SmallFileSystem.h"
#include "support/TempDir.h"
#include "support/UpdateList.h"

using test_support::kSuccess;
using test_support::Question;
using test_support::ReadFile;
using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::TempDir;
using test_support::TObserved;
using test_support::TObservedKind;
using test_support::UpdateList;
using test_support::WriteFile;

namespace {

namespace fs = std::filesystem;

const std::string kFailed = Question("f.bin");
// Room for 6 MiB: more than one block that is written beside the window, so that the write
// that fails may be that thread's.
constexpr std::size_t kRoom = 6u << 20;
constexpr std::size_t kBig = 2 * kRoom;

// A tmpfs of `room` bytes over a directory for as long as it lives.
class SmallFileSystem : public test_support::SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& dir, std::size_t room = kRoom)
      : test_support::SmallFileSystem(dir, room) {}
};

// Files of this process cannot grow past `limit` bytes: write() fails with EFBIG instead of
// raising SIGXFSZ. Restores both on destruction.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &savedAction_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, &savedAction_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  struct sigaction savedAction_ {};
};

// Makes a directory read-only for as long as it lives. Permission bits do not stop root, so
// root gets a read-only bind mount of the directory over itself instead.
class ReadOnlyDirectory {
 public:
  explicit ReadOnlyDirectory(const std::string& dir) : dir_(dir) {
    if (::geteuid() != 0) {
      chmodded_ = ::chmod(dir.c_str(), 0555) == 0;
      if (!chmodded_) error_ = std::strerror(errno);
      return;
    }
    if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      error_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
    if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      error_ = std::strerror(errno);
  }
  ~ReadOnlyDirectory() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    if (chmodded_) ::chmod(dir_.c_str(), 0755);
  }
  ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
  ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;

  bool Active() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  bool chmodded_ = false;
  std::string error_;
};

class DiskFaultTest : public RunTest {
 protected:
  // A newer list naming f.bin; `listPadding` comment bytes make the list itself large.
  void ServeUpdate(std::size_t listPadding, std::size_t fileSize) {
    Server().on("*", "/list.ini",
                Response{.body = UpdateList("2.0")
                                     .File(Server().url("/f.bin"))
                                     .Line(";" + std::string(listPadding, 'p'))
                                     .Text()});
    Server().file("/f.bin", std::string(fileSize, 'n'));
    WriteConfig("/list.ini", "1.0");
    WriteFile(app / "f.bin", "old f");
  }

  // Each download below outgrows what may be stored.
  void ExpectDownloadsThatDoNotFitToFail() {
    const struct {
      const char* name;
      std::size_t listPadding;
      std::size_t fileSize;
      std::vector<std::string> messages;  // none: the run ends as after a list that did not come
    } cases[] = {
        {"a file", 0, kBig, {kFailed, kSuccess}},
        {"the list", kBig, 5, {}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Server().reset();
      dialogs.clear();
      ServeUpdate(c.listPadding, c.fileSize);
      Click();
      EXPECT_EQ(Messages(), c.messages);
      EXPECT_EQ(ReadFile(app / "f.bin"), "old f");
      EXPECT_FALSE(PathExists(app / "f.bin.del"));
      EXPECT_EQ(Server().count("GET", "/f.bin") > 0, c.fileSize == kBig);
      EXPECT_FALSE(run->Downloading);  // the window shows 升级
      // Whatever was stored stays short of the download, and is cleared for the next case.
      for (const char* leftover : {"f.bin.bak", "list.ini"}) {
        EXPECT_LT(ReadFile(app / leftover).size(), kBig) << leftover;
        DeleteFile(app / leftover);
      }
    }
  }
};

TEST_F(DiskFaultTest, AFullFileSystemFailsTheDownloadAndInstallsNothing) {
  SmallFileSystem disk(app.path());
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Error();
  ExpectDownloadsThatDoNotFitToFail();
}

TEST_F(DiskFaultTest, AFileSizeLimitFailsTheDownloadAndInstallsNothing) {
  FileSizeLimit limit(kRoom);
  ExpectDownloadsThatDoNotFitToFail();
}

// A body that no SIZEn and SHA256n bind, of a length nobody announced, leaves the larger of
// 64 MiB and 1 % of its file system free: past that it is a failed download, never installed.
TEST_F(DiskFaultTest, ABodyNoHashBindsLeavesRoomOnItsDisk) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  SmallFileSystem disk(app.path(), 96 * MiB);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Error();
  const struct {
    const char* label;
    std::size_t size;
    bool installed;
  } cases[] = {
      {"room to spare", 16 * MiB, true},
      {"less than 64 MiB left", 40 * MiB, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StartClean();
    ServeUpdate(0, 0);
    Server().on("HEAD", "/f.bin", Response{.status = 404, .reason = "Not Found"});
    Server().on(
        "GET", "/f.bin",
        Response{.body = std::string(c.size, 'n'), .contentLength = false, .closeAfter = true});
    Click();
    if (c.installed) {
      EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
      EXPECT_EQ(fs::file_size(app / "f.bin"), c.size);
    } else {
      EXPECT_EQ(Messages(), (std::vector<std::string>{kFailed, kSuccess}));
      EXPECT_EQ(ReadFile(app / "f.bin"), "old f");
    }
    EXPECT_FALSE(PathExists(app / "f.bin.bak"));
  }
}

// The room the run is told of is its file system's, and it shrinks as files grow there.
TEST(FreeSpaceTest, IsTheRoomOnTheFileSystemThatHoldsTheDirectory) {
  constexpr int64_t kSize = int64_t{16} << 20;
  TempDir dir;
  SmallFileSystem disk(dir.path(), kSize);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Error();
  TPosixRunFiles files;
  const std::optional<TDiskSpace> empty = files.FreeSpace(dir.path());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->total, kSize);
  EXPECT_EQ(empty->available, kSize);
  WriteFile(dir / "f", std::string(std::size_t{1} << 20, 'f'));
  const std::optional<TDiskSpace> used = files.FreeSpace(dir.path());
  ASSERT_TRUE(used.has_value());
  EXPECT_EQ(used->available, kSize - (int64_t{1} << 20));
  EXPECT_FALSE(files.FreeSpace(dir / "missing/").has_value());
}

// The first file a run writes in a read-only directory is its lock file, unless an earlier
// run left one there; then it is the saved list. Either way the error names it, with the
// reason, and nothing is requested or changed.
TEST_F(DiskFaultTest, AReadOnlyApplicationDirectoryIsShownAsAnError) {
  const struct {
    bool earlierRun;
    std::string named;
  } cases[] = {{true, app / "list.ini"}, {false, app / kLockFileName}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    StartClean();
    DeleteFile(app / kLockFileName);
    if (c.earlierRun) {
      const TDirectoryLock earlier(app.path());
    }
    ServeUpdate(0, 5);
    ReadOnlyDirectory readOnly(app.path());
    if (!readOnly.Active())
      GTEST_SKIP() << "cannot make the directory read-only: " << readOnly.Error();
    Click();

    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Kind, TObservedKind::Error);
    EXPECT_NE(dialogs[0].Text.find(c.named), std::string::npos) << dialogs[0].Text;
    const char* reason = ::geteuid() == 0 ? "Read-only file system" : "Permission denied";
    EXPECT_NE(dialogs[0].Text.find(reason), std::string::npos) << dialogs[0].Text;
    EXPECT_TRUE(run->Downloading);  // the window shows 取消
    EXPECT_FALSE(PathExists(app / "list.ini"));
    EXPECT_EQ(Server().count("GET", "/f.bin"), 0);
    EXPECT_EQ(ReadFile(app / "f.bin"), "old f");

    Click();                         // only resets
    EXPECT_FALSE(run->Downloading);  // the window shows 升级
    EXPECT_EQ(dialogs.size(), 1u);
  }
}

// The calling thread, and the threads it starts meanwhile, share one processor, and the caller
// runs until it waits: a thread it wakes runs only then. Restored on destruction.
class CallerRunsFirst {
 public:
  CallerRunsFirst() {
    ::sched_getaffinity(0, sizeof savedCpus_, &savedCpus_);
    savedPolicy_ = ::sched_getscheduler(0);
    ::sched_getparam(0, &savedParam_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    const sched_param first{.sched_priority = 1};
    active_ = ::sched_setaffinity(0, sizeof one, &one) == 0 &&
              ::sched_setscheduler(0, SCHED_FIFO, &first) == 0;
    if (!active_) error_ = std::strerror(errno);
  }
  ~CallerRunsFirst() {
    ::sched_setscheduler(0, savedPolicy_, &savedParam_);
    ::sched_setaffinity(0, sizeof savedCpus_, &savedCpus_);
  }
  CallerRunsFirst(const CallerRunsFirst&) = delete;
  CallerRunsFirst& operator=(const CallerRunsFirst&) = delete;

  bool Active() const { return active_; }
  const std::string& Error() const { return error_; }

 private:
  cpu_set_t savedCpus_{};
  int savedPolicy_ = SCHED_OTHER;
  sched_param savedParam_{};
  bool active_ = false;
  std::string error_;
};

// A body that meets a full disk leaves a file holding what came before the failure and nothing
// after it. Its last piece, which this thread writes itself, must not land while the writer's
// blocks are still on their way: past a block that then fails, it would leave a hole and give
// the file the body's whole length.
TEST(FileStreamOnAFullDisk, KeepsOnlyWhatCameBeforeTheFailure) {
  // One whole block, which cannot fit, and a little more, which would.
  constexpr std::size_t kSmallRoom = TDirectWriter::kBlock / 2;
  std::string body(TDirectWriter::kBlock + 69, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
  TempDir dir;
  SmallFileSystem disk(dir.path(), kSmallRoom);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Error();
  const std::string path = dir.path() + "big.bin";
  {
    TPosixWorkFile file(path);
    if (!TDirectWriter::Open(file.Descriptor(), path))
      GTEST_SKIP() << "this file system does not take O_DIRECT";
    // The writer gets its block only once this thread waits, so a last piece written before
    // that wait would always come first.
    CallerRunsFirst order;
    if (!order.Active()) GTEST_SKIP() << "cannot order the threads: " << order.Error();
    file.Write(body.data(), body.size());
    EXPECT_THROW(file.Drain(), EFileError);
  }
  const std::string kept = ReadFile(path);
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LE(kept.size(), kSmallRoom);
  EXPECT_TRUE(kept == body.substr(0, kept.size())) << "a hole or foreign bytes in the file";
}

}  // namespace
