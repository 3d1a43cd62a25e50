// The pieces that let a run skip a file already in place and resume a cut-off download:
// the installed file's check, the Content-Range of a 206, and which leftovers may be resumed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "core/ContentRange.h"
#include "platform/posix/FileNotes.h"
#include "platform/posix/Files.h"
#include "platform/posix/InstalledFile.h"
#include "support/StringStream.h"
#include "support/TempDir.h"
#include "trust/HashRecord.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

TFileCheck CheckOf(const std::string& content) {
  TSha256 hash;
  hash.Update(content.data(), content.size());
  return {static_cast<int64_t>(content.size()), hash.Final()};
}

TEST(ContentRangeTest, OnlyTheRangeAskedForContinuesTheFile) {
  const struct {
    const char* value;
    bool continues;
  } cases[] = {
      {"bytes 100-999/1000", true},   {"bytes 100-999/*", true},     {"bytes 0-999/1000", false},
      {"bytes 100-998/1000", false},  {"bytes 100-999/1001", false}, {"bytes 100-999", false},
      {"bytes */1000", false},        {"items 100-999/1000", false}, {"bytes 100-999/1000 ", false},
      {"bytes -100-999/1000", false}, {"bytes 100-999/10x0", false}, {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RangeContinuesAt(c.value, 100, 1000), c.continues) << c.value;
}

TEST(InstalledFileTest, HoldsFileOnlyForTheExactContentInARegularFile) {
  TempDir dir;
  const std::string content(300000, 'c');
  WriteFile(dir / "same", content);
  WriteFile(dir / "other", std::string(300000, 'd'));
  WriteFile(dir / "short", content.substr(1));
  fs::create_symlink(dir / "same", dir / "link");
  const TFileCheck check = CheckOf(content);
  EXPECT_TRUE(HoldsFile(dir / "same", check));
  EXPECT_FALSE(HoldsFile(dir / "other", check));
  EXPECT_FALSE(HoldsFile(dir / "short", check));
  EXPECT_FALSE(HoldsFile(dir / "link", check));
  EXPECT_FALSE(HoldsFile(dir / "missing", check));
}

// Opens `path` read-only for its stamp and notes.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() { ::close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  TFileStamp Stamp() const { return StampOf(fd_).value_or(TFileStamp{}); }
  std::string Note() const { return ReadFileNote(fd_, kDigestNote).value_or(""); }
  bool SetNote(const std::string& value) const { return WriteFileNote(fd_, kDigestNote, value); }

 private:
  int fd_;
};

void SetModified(const std::string& path, fs::file_time_type::duration fromNow) {
  fs::last_write_time(path, fs::file_time_type::clock::now() + fromNow);
}

// Lets the tick of a file's last change pass: a file system of fine times needs one tick of
// the kernel's coarse clock (10 ms at most), and a change time that happens to fall on a whole
// second would count as coarse, so the file is touched again until it does not.
void SettleFineChange(const std::string& path) {
  for (int i = 0; i < 100; ++i) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (st.st_ctim.tv_nsec != 0) return;
    const timespec keep[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), keep, 0), 0);
  }
  FAIL() << "no change time off a whole second";
}

// The check notes a matching digest and then believes the note, but only for the file as it
// was noted, and it notes nothing about a file that might still change within the same tick.
TEST(InstalledFileTest, TheNotedDigestStandsForTheFileUntilItChanges) {
  using namespace std::chrono_literals;
  TempDir dir;
  const std::string path = dir / "f";
  const std::string content(300000, 'c');
  const TFileCheck check = CheckOf(content);
  WriteFile(path, content);
  SetModified(path, -10s);
  SettleFineChange(path);
  ASSERT_TRUE(HoldsFile(path, check));
  const OpenFile file(path);
  if (file.Note().empty()) GTEST_SKIP() << "the file system keeps no notes";
  EXPECT_EQ(file.Note(), DigestRecord(file.Stamp(), check.sha256));

  // The note is what the check goes by: one naming another digest makes the file differ.
  const TFileCheck other = CheckOf(std::string(300000, 'd'));
  ASSERT_TRUE(file.SetNote(DigestRecord(file.Stamp(), other.sha256)));
  EXPECT_FALSE(HoldsFile(path, check));
  EXPECT_TRUE(HoldsFile(path, other));

  // Written again, with the same size: the note no longer fits and the bytes decide.
  WriteFile(path, std::string(300000, 'd'));
  EXPECT_FALSE(HoldsFile(path, check));
  EXPECT_TRUE(HoldsFile(path, other));

  // A file whose time is not yet past gets no note.
  const std::string fresh = dir / "fresh";
  WriteFile(fresh, content);
  SetModified(fresh, 1h);
  EXPECT_TRUE(HoldsFile(fresh, check));
  EXPECT_EQ(OpenFile(fresh).Note(), "");
}

// A FIFO at an installed name is no file of the list: the check says so at once instead of
// waiting for a writer that never comes.
TEST(InstalledFileTest, AFifoIsNotWaitedFor) {
  TempDir dir;
  const std::string path = dir / "f";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  auto held = std::async(std::launch::async, [&] { return HoldsFile(path, CheckOf("")); });
  if (held.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    const int release = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    held.wait();
    ::close(release);
    FAIL() << "the check waited on the FIFO";
  }
  EXPECT_FALSE(held.get());
}

// A digest is noted only for a file whose last change lies a whole timestamp tick before the
// reading: on a file system of whole seconds, a write later in the same second as the reading
// would keep both the size and the time. A time of whole seconds counts as such a file system.
TEST(InstalledFileTest, NoNoteForAFileThatMayChangeWithinItsTimestampsTick) {
  const std::string content(1000, 'c');
  const TFileCheck check = CheckOf(content);
  const auto now = [] {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec;
  };
  const struct {
    const char* what;
    std::function<timespec()> modified;
    bool noted;
  } cases[] = {
      {"whole seconds, this very second",
       [&] {
         return timespec{now(), 0};
       },
       false},
      {"whole seconds, a second ago",
       [&] {
         return timespec{now() - 1, 0};
       },
       false},
      // The time was set just now (as cp -p does): its change time is as fresh as can be.
      {"whole seconds, a minute ago",
       [&] {
         return timespec{now() - 60, 0};
       },
       false},
      {"fine time, a minute ago",
       [&] {
         return timespec{now() - 60, 5000};
       },
       true},
      {"fine time, a minute ahead",
       [&] {
         return timespec{now() + 60, 5000};
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "f";
    WriteFile(path, content);
    const timespec times[2] = {{0, UTIME_OMIT}, c.modified()};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    SettleFineChange(path);
    ASSERT_TRUE(HoldsFile(path, check));
    const OpenFile file(path);
    if (!file.SetNote(file.Note())) GTEST_SKIP() << "the file system keeps no notes";
    EXPECT_EQ(file.Note(), c.noted ? DigestRecord(file.Stamp(), check.sha256) : "");
  }
}

struct LeftoverCase {
  const char* what;
  std::function<void(const std::string& path, const std::string& dir)> make;
  bool resumable;
};

TEST(ResumeTest, OnlyAPlainShortFileOfOurOwnIsResumed) {
  const LeftoverCase cases[] = {
      {"a short file of ours", [](auto& p, auto&) { WriteFile(p, "12345"); }, true},
      {"an empty file", [](auto& p, auto&) { WriteFile(p, ""); }, false},
      {"as long as the whole file", [](auto& p, auto&) { WriteFile(p, "1234567890"); }, false},
      {"a symlink",
       [](auto& p, auto& d) {
         WriteFile(d + "/target", "12345");
         fs::create_symlink(d + "/target", p);
       },
       false},
      {"a file with two links",
       [](auto& p, auto& d) {
         WriteFile(p, "12345");
         fs::create_hard_link(p, d + "/second");
       },
       false},
      {"another user's file",
       [](auto& p, auto&) {
         WriteFile(p, "12345");
         ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
       },
       false},
      {"a FIFO", [](auto& p, auto&) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, false},
  };
  for (const LeftoverCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "f.bak";
    c.make(path, dir.path().substr(0, dir.path().size() - 1));
    const auto file = TPosixWorkFile::Resume(path, 10);
    ASSERT_EQ(file != nullptr, c.resumable);
    if (!file) continue;
    EXPECT_EQ(file->Resumed(), 5);
    test_support::StringStream prefix;
    file->ReadResumed(prefix);
    EXPECT_EQ(prefix.text, "12345");
    file->Write("67890", 5);
    file->Close();
    EXPECT_EQ(ReadFile(path), "1234567890");
  }
}

}  // namespace
