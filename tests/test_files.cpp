/*
 * Runs the POSIX file operations of an update against real files in a temporary directory:
 * renaming, swapping, deleting, copying permissions, the work file a download is written to, and
 * the lock that keeps a second run out. Operations that fail must leave both names as they were,
 * so the tests check what is on disk after a refusal as well as the result returned. Work files
 * are written, optionally drained or synced, then closed, and read back only after that. Some lock
 * tests change owners or start programs under another user id, which takes root.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/posix/DirectWriter.h"
#include "platform/posix/Files.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class FilesTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }

  std::string Write(const std::string& name, const std::string& content) const {
    const std::string path = Path(name);
    test_support::WriteFile(path, content);
    return path;
  }

  static std::string Read(const std::string& path) { return test_support::ReadFile(path); }

  // A failed stat is recorded as a test failure but does not stop the test; the zeroed struct then
  // yields mode 0.
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  // GoogleTest builds a new fixture object for each test, so no file carries over from one test to
  // the next.
  test_support::TempDir dir_;
};

// The message of the EFileError that `action` throws; empty when nothing is thrown.
template <class Action>
std::string ErrorOf(Action action) {
  // Only EFileError is caught. An exception of another type leaves this function and fails the
  // test, so callers also check the type that is thrown.
  try {
    action();
  } catch (const EFileError& e) {
    return e.what();
  }
  return {};
}

std::string OpenError(const std::string& path) {
  // A file that does open is closed again at once by its destructor, and the result is then empty.
  return ErrorOf([&] { TPosixWorkFile file(path); });
}

// How many of the first `length` bytes of the file at `path` the page cache holds.
std::size_t ResidentBytes(const std::string& path, std::size_t length) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Each failure here returns `length`, the worst answer. The caller checks for a small number, so
  // a failed measurement cannot pass as an empty cache.
  if (fd < 0) return length;
  // Mapping alone reads no file data, so the measurement does not itself fill the cache.
  void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return length;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // mincore fills one byte per page, and a partial last page needs a byte too. With 4096-byte
  // pages, 10000 bytes give (10000 + 4095) / 4096 = 3 entries.
  std::vector<unsigned char> pages((length + page - 1) / page);
  std::size_t resident = length;
  if (::mincore(map, length, pages.data()) == 0) {
    resident = 0;
    // The lowest bit of an entry says whether the page is in memory. A partial last page counts in
    // full, so the sum can exceed `length` by less than one page.
    for (unsigned char p : pages) resident += (p & 1) ? page : 0;
  }
  ::munmap(map, length);
  return resident;
}

// What already stands at the new name before the rename.
enum class Target { kFree, kFile, kDirectory };

struct RenameCase {
  const char* why;
  bool sourceExists;
  Target target;
  bool renamed;
};

TEST_F(FilesTest, RenameFileNeverOverwrites) {
  const RenameCase cases[] = {
      {"onto a free name", true, Target::kFree, true},
      {"onto an existing file", true, Target::kFile, false},
      {"onto an existing directory", true, Target::kDirectory, false},
      {"from a missing file", false, Target::kFree, false},
  };
  // Gives each case names of its own, since a refused rename leaves files behind that would
  // otherwise decide the next case.
  int index = 0;
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string fromName = "from" + std::to_string(index);
    const std::string toName = "to" + std::to_string(index);
    ++index;
    const std::string from = Path(fromName);
    const std::string to = Path(toName);
    if (c.sourceExists) Write(fromName, "source");
    if (c.target == Target::kFile) Write(toName, "target");
    if (c.target == Target::kDirectory) fs::create_directory(to);

    EXPECT_EQ(RenameFile(from, to), c.renamed);
    if (c.renamed) {
      EXPECT_FALSE(fs::exists(from));
      EXPECT_EQ(Read(to), "source");
      continue;
    }
    // A refused rename must change neither side: the source keeps its content, and whatever held
    // the target name is still there.
    if (c.sourceExists) {
      EXPECT_EQ(Read(from), "source");
    }
    switch (c.target) {
      case Target::kFree:
        EXPECT_FALSE(fs::exists(to));
        break;
      case Target::kFile:
        EXPECT_EQ(Read(to), "target");
        break;
      case Target::kDirectory:
        EXPECT_TRUE(fs::is_directory(to));
        break;
    }
  }
}

TEST_F(FilesTest, ExchangeFilesSwapsTwoNamesOrTouchesNothing) {
  const std::string a = Write("a", "first");
  const std::string b = Write("b", "second");
  EXPECT_EQ(ExchangeFiles(a, b), TExchangeResult::Done);
  EXPECT_EQ(Read(a), "second");
  EXPECT_EQ(Read(b), "first");
  // One missing name fails the whole exchange. `a` keeps the content it got from the first swap,
  // and the missing name is not created.
  EXPECT_EQ(ExchangeFiles(Path("missing"), a), TExchangeResult::Failed);
  EXPECT_EQ(Read(a), "second");
  EXPECT_FALSE(PathExists(Path("missing")));
}

TEST_F(FilesTest, FileExistsOnlyForFiles) {
  const std::string file = Write("file", "x");
  fs::create_directory(Path("dir"));
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(Path("dir")));
  EXPECT_FALSE(FileExists(Path("missing")));
  // A path below a regular file makes stat fail with ENOTDIR instead of ENOENT. That must also
  // come back as false.
  EXPECT_FALSE(FileExists(file + "/below"));
}

TEST_F(FilesTest, DeleteFileRemovesFilesOnly) {
  const std::string file = Write("file", "x");
  fs::create_directory(Path("dir"));
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(fs::exists(file));
  // The name is already gone, so deleting it again reports failure instead of success.
  EXPECT_FALSE(DeleteFile(file));
  EXPECT_FALSE(DeleteFile(Path("dir")));
  EXPECT_TRUE(fs::is_directory(Path("dir")));
}

// Copies the mode of an installed file to the work file that will replace it. Only the nine rwx
// bits pass: 04755 arrives as 0755, 06775 as 0775 and 01777 as 0777.
TEST_F(FilesTest, CopyPermissionsTakesOnlyTheInstalledFilesRwxBits) {
  struct ModeCase {
    mode_t installed;
    mode_t expected;
  };
  // Special bits would make a downloaded program run with its owner's rights.
  const ModeCase cases[] = {
      {0755, 0755}, {0600, 0600}, {04755, 0755}, {06775, 0775}, {01777, 0777}};
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.installed);
    const std::string from = Write("from", "a");
    ASSERT_EQ(::chmod(from.c_str(), c.installed), 0);
    // Each case opens the same name again, and the work file starts as a new file, so no mode is
    // inherited from the case before.
    TPosixWorkFile to(Path("to"));
    EXPECT_TRUE(to.CopyPermissions(from));
    to.Close();
    EXPECT_EQ(Mode(Path("to")), c.expected);
  }
  TPosixWorkFile to(Path("to"));
  // A mode set by hand shows that a copy from a missing source returns false and leaves the
  // target's mode alone.
  ASSERT_EQ(::chmod(Path("to").c_str(), 0640), 0);
  EXPECT_FALSE(to.CopyPermissions(Path("missing")));
  EXPECT_EQ(Mode(Path("to")), mode_t{0640});
}

TEST_F(FilesTest, SyncDirectoryThrowsForAMissingDirectory) {
  EXPECT_NO_THROW(SyncDirectory(dir_.path()));
  const std::string missing = Path("missing");
  EXPECT_THAT(ErrorOf([&] { SyncDirectory(missing); }), HasSubstr(missing));
}

TEST_F(FilesTest, FileStreamCreatesAndCountsWrites) {
  const std::string path = Path("new.bin");
  TPosixWorkFile file(path);
  EXPECT_EQ(file.Path(), path);
  EXPECT_EQ(file.Written(), 0);
  file.Write("hello", 5);
  file.Write(" world", 6);
  // Written counts the bytes handed to Write, 5 + 6, already before Sync or Close.
  EXPECT_EQ(file.Written(), 11);
  file.Sync();
  file.Close();
  EXPECT_EQ(Read(path), "hello world");
}

// Pieces of any size, after any number of earlier bytes, reach the file as they were given,
// however Write gathers them and whichever thread writes a block: by Drain, by Sync, and when
// a cut-off file is dropped.
TEST_F(FilesTest, FileStreamGathersPiecesIntoTheSameBytes) {
  constexpr std::size_t kBlock = TDirectWriter::kBlock;
  // Two whole blocks and an odd rest, so neither the middle nor the end of the body falls on a
  // block boundary.
  std::string body(2 * kBlock + 300001, '\0');
  // The pattern repeats only every 1792 bytes (adding 1792 to i adds 13 * 256 to the value), so a
  // piece that lands at a nearby wrong offset shows up in the comparison.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 13 / 7);
  // `earlier` is how many bytes the file holds before it is resumed; 0 means a new file. With
  // kBlock - 1 the first new byte completes a block, and with 100 or 5 no new block lines up with
  // the start of the body.
  const struct {
    std::size_t earlier, piece;
  } cases[] = {{0, 1},           {0, 16384},  {0, kBlock},  {0, kBlock + 1},      {0, 1200000},
               {0, body.size()}, {100, 7919}, {100, 16384}, {kBlock - 1, kBlock}, {5, 1000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.earlier) + " earlier bytes, pieces of " +
                 std::to_string(c.piece));
    const std::string path = Path("gathered.bin");
    fs::remove(path);
    const std::string earlier(c.earlier, 'e');
    std::unique_ptr<TPosixWorkFile> file;
    if (c.earlier == 0) {
      file = std::make_unique<TPosixWorkFile>(path);
    } else {
      std::ofstream(path, std::ios::binary) << earlier;
      file = TPosixWorkFile::Resume(path, 1 << 30);
      ASSERT_NE(file, nullptr);
    }
    // Half of the body is kBlock + 150000 bytes, so Drain is called with a block partly filled.
    // All bytes given so far must then be in the file, and writing must go on correctly from that
    // uneven offset.
    const std::size_t half = body.size() / 2;
    for (std::size_t at = 0; at < half; at += c.piece)
      file->Write(body.data() + at, std::min(c.piece, half - at));
    file->Drain();
    EXPECT_EQ(fs::file_size(path), c.earlier + half);
    for (std::size_t at = half; at < body.size(); at += c.piece)
      file->Write(body.data() + at, std::min(c.piece, body.size() - at));
    // End is the position in the file and so includes the earlier bytes.
    EXPECT_EQ(file->End(), static_cast<int64_t>(c.earlier + body.size()));
    // Only the case with 100 earlier bytes uses this piece size. It goes through the destructor
    // without Sync or Close, which must still write out what was gathered.
    if (c.piece == 7919) {
      file.reset();  // dropped like a cut-off download: what arrived is kept
    } else {
      file->Sync();
      file->Close();
    }
    // EXPECT_TRUE on the comparison keeps a mismatch from printing both bodies in full.
    EXPECT_TRUE(Read(path) == earlier + body);
  }
}

// Whole blocks go to the disk past the page cache, where the file system allows it: the cache
// keeps memory for what is still to come instead of bytes nobody reads.
TEST_F(FilesTest, FileStreamWritesWholeBlocksPastThePageCache) {
  constexpr std::size_t kBlock = TDirectWriter::kBlock;
  const std::string path = Path("direct.bin");
  // Three whole blocks and a tail of 12345 bytes. Only the blocks are measured below, and less
  // than a quarter of one block may remain cached.
  std::string body(3 * kBlock + 12345, 'd');
  {
    TPosixWorkFile file(path);
    // Tries direct writing on the work file's own descriptor. Where the file system refuses it,
    // blocks have to go through the cache and there is nothing to measure.
    if (!TDirectWriter::Open(file.Descriptor(), path))
      GTEST_SKIP() << "this file system does not take O_DIRECT";
    for (std::size_t at = 0; at < body.size(); at += 16384)
      file.Write(body.data() + at, std::min<std::size_t>(16384, body.size() - at));
    file.Sync();
    file.Close();
  }
  // Looked at before the file is read back, which brings its bytes into the cache.
  EXPECT_LT(ResidentBytes(path, 3 * kBlock), kBlock / 4);
  EXPECT_TRUE(Read(path) == body);
}

// Whatever already holds a work file's name never receives the download.
struct OccupantCase {
  // `plant` puts something at the work file's name before it is opened; `what` names the case in a
  // failure.
  const char* what;
  std::function<void(const std::string& path)> plant;
};

TEST_F(FilesTest, FileStreamIsAlwaysANewFileWhateverHeldTheName) {
  const std::string outside = Write("outside.txt", "outside");
  const std::string sibling = Write("sibling.txt", "sibling");
  const std::string dangling = Path("nowhere.txt");
  const OccupantCase cases[] = {
      {"a longer file",
       [&](const std::string& p) { Write(fs::path(p).filename(), "old and long"); }},
      {"a read-only file",
       [&](const std::string& p) {
         Write(fs::path(p).filename(), "old");
         ::chmod(p.c_str(), 0444);
       }},
      {"a symlink to a file outside",
       [&](const std::string& p) { fs::create_symlink(outside, p); }},
      {"a dangling symlink", [&](const std::string& p) { fs::create_symlink(dangling, p); }},
      {"a symlink to a sibling", [&](const std::string& p) { fs::create_symlink(sibling, p); }},
      {"a hard link of a sibling", [&](const std::string& p) { fs::create_hard_link(sibling, p); }},
      {"a FIFO", [&](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
  };
  for (const OccupantCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("work.bak");
    c.plant(path);
    {
      // The opening has to replace the occupant instead of writing into it. Writing through a link
      // would change `outside` or `sibling`, and opening a FIFO just for writing waits for a
      // reader.
      TPosixWorkFile file(path);
      file.Write("new", 3);
      file.Close();
    }
    struct stat st {};
    // lstat does not follow links, so a symlink left in place would show as a link and fail the
    // next check.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // A count of 1 shows that the name no longer shares its data with the sibling it was
    // hard-linked to.
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(Read(outside), "outside");
    EXPECT_EQ(Read(sibling), "sibling");
    // Creating a file through the dangling symlink would have made its target appear.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
    fs::remove(path);
  }
}

TEST_F(FilesTest, DirectoryLockAdmitsOneHolderAtATime) {
  {
    const TDirectoryLock first(dir_.path());
    EXPECT_TRUE(first.Acquired());
    // Both locks are taken in one process, so two openings must exclude each other, not just two
    // processes. The first is released when the block ends.
    const TDirectoryLock second(dir_.path());
    EXPECT_FALSE(second.Acquired());
  }
  const TDirectoryLock again(dir_.path());
  EXPECT_TRUE(again.Acquired());
  // The lock is a file of the user's own, for nobody else to open, left in place.
  struct stat st {};
  ASSERT_EQ(::lstat(Path(kLockFileName).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, mode_t{0600});
  const std::string missing = Path("missing");
  EXPECT_THAT(ErrorOf([&] { TDirectoryLock lock(missing); }), HasSubstr(missing));
}

// Whatever sits at the lock's name and is not a regular file of the user's is refused with its
// path, never followed, created through or locked.
TEST_F(FilesTest, DirectoryLockUsesOnlyAFileOfItsOwn) {
  const std::string target = Path("target");
  const std::string dangling = Path("dangling");
  const struct {
    const char* what;
    std::function<void(const std::string& lock)> plant;
  } cases[] = {
      {"a symlink to a file", [&](auto& lock) { fs::create_symlink(target, lock); }},
      {"a dangling symlink", [&](auto& lock) { fs::create_symlink(dangling, lock); }},
      {"a FIFO", [](auto& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
      {"a directory", [](auto& lock) { fs::create_directory(lock); }},
      {"another user's file",
       [](auto& lock) {
         test_support::WriteFile(lock, "");
         ::chmod(lock.c_str(), 0666);
         // Giving a file away needs root. A failed ASSERT here leaves only the lambda, and the
         // case then goes on with a file of our own.
         ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string lock = Path(kLockFileName);
    Write("target", "target");
    c.plant(lock);
    EXPECT_THAT(ErrorOf([&] { TDirectoryLock held(dir_.path()); }), HasSubstr(lock));
    EXPECT_EQ(Read(target), "target");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
    // The target was not locked either.
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    // A non-blocking exclusive lock succeeds only if nobody else holds one on the target. Closing
    // the descriptor gives it up again.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    // remove_all takes a link itself and not what it points to, and it removes the directory case
    // too.
    fs::remove_all(lock);
  }
}

// An ordinary user who can read the application directory, and holds a lock on the directory
// and tries one on the lock file, does not keep an update from running.
TEST_F(FilesTest, AnotherUserCannotHoldTheDirectoryLock) {
  { const TDirectoryLock earlier(dir_.path()); }  // an earlier run left its lock file
  // The other user must be able to open the directory; otherwise the test would pass without a
  // lock ever being held.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  // Puts setpriv in front of a command, which drops to user and group 65534 without extra groups.
  const auto asNobody = [](std::vector<std::string> argv) {
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    return argv;
  };
  const std::string out = Path("nobody.out");
  test_support::ChildProcess onDir(
      {asNobody({"/usr/bin/flock", "-n", dir_.path(), "/usr/bin/sleep", "60"}), {}, "/", out});
  // Holds the directory once a lock of our own on it is refused.
  const bool holding = onDir.WaitUntil(
      [&] {
        const int fd = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // errno is read before close can change it. Any failure other than EWOULDBLOCK does not
        // count as busy, and a lock the probe itself obtained ends with the close.
        const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return busy;
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(holding) << onDir.Describe();
  test_support::ChildProcess onFile(
      {asNobody({"/usr/bin/flock", "-n", Path(kLockFileName), "/usr/bin/sleep", "60"}),
       {},
       "/",
       out});
  // If flock could lock the file it would run sleep for 60 seconds and miss this limit of 20. A
  // refused open ends at once with a nonzero code.
  ASSERT_TRUE(onFile.WaitFor(std::chrono::seconds(20)));
  EXPECT_FALSE(onFile.ExitedWith(0)) << "another user opened the lock file";

  // The first child still holds its lock on the directory itself here, so acquiring shows that the
  // two do not conflict.
  const TDirectoryLock lock(dir_.path());
  EXPECT_TRUE(lock.Acquired());
}

struct OpenFailureCase {
  const char* why;
  std::string name;
  // The errno whose strerror text must appear in the message beside the path.
  int err;
};

TEST_F(FilesTest, FileStreamReportsPathAndReason) {
  fs::create_directory(Path("dir"));
  const OpenFailureCase cases[] = {
      {"a directory", "dir", EISDIR},
      {"in a missing directory", "missing/file.bin", ENOENT},
  };
  for (const OpenFailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string path = Path(c.name);
    const std::string message = OpenError(path);
    EXPECT_THAT(message, HasSubstr(path));
    EXPECT_THAT(message, HasSubstr(std::strerror(c.err)));
  }
  // The failed openings neither replaced the directory nor created the missing one.
  EXPECT_TRUE(fs::is_directory(Path("dir")));
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(FilesTest, FileStreamWriteAfterCloseThrows) {
  const std::string path = Path("closed.bin");
  TPosixWorkFile file(path);
  file.Write("a", 1);
  file.Close();
  EXPECT_THROW(file.Write("b", 1), EFileError);
  // The refused write is not counted, so the total stays at the one byte in the file.
  EXPECT_EQ(file.Written(), 1);
  EXPECT_EQ(Read(path), "a");
}

}  // namespace
