#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/Files.h"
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

  static mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  test_support::TempDir dir_;
};

// The message of the EFileError that `action` throws; empty when nothing is thrown.
template <class Action>
std::string ErrorOf(Action action) {
  try {
    action();
  } catch (const EFileError& e) {
    return e.what();
  }
  return {};
}

std::string OpenError(const std::string& path) {
  return ErrorOf([&] { TFileStream file(path); });
}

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
  EXPECT_FALSE(FileExists(file + "/below"));
}

TEST_F(FilesTest, DeleteFileRemovesFilesOnly) {
  const std::string file = Write("file", "x");
  fs::create_directory(Path("dir"));
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(DeleteFile(file));
  EXPECT_FALSE(DeleteFile(Path("dir")));
  EXPECT_TRUE(fs::is_directory(Path("dir")));
}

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
    TFileStream to(Path("to"));
    EXPECT_TRUE(to.CopyPermissions(from));
    to.Close();
    EXPECT_EQ(Mode(Path("to")), c.expected);
  }
  TFileStream to(Path("to"));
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
  TFileStream file(path);
  EXPECT_EQ(file.Path(), path);
  EXPECT_EQ(file.Written(), 0);
  file.Write("hello", 5);
  file.Write(" world", 6);
  EXPECT_EQ(file.Written(), 11);
  file.Sync();
  file.Close();
  EXPECT_EQ(Read(path), "hello world");
}

// Whatever already holds a work file's name never receives the download.
struct OccupantCase {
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
      TFileStream file(path);
      file.Write("new", 3);
      file.Close();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(Read(outside), "outside");
    EXPECT_EQ(Read(sibling), "sibling");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
    fs::remove(path);
  }
}

TEST_F(FilesTest, DirectoryLockAdmitsOneHolderAtATime) {
  {
    const TDirectoryLock first(dir_.path());
    EXPECT_TRUE(first.Acquired());
    const TDirectoryLock second(dir_.path());
    EXPECT_FALSE(second.Acquired());
  }
  const TDirectoryLock again(dir_.path());
  EXPECT_TRUE(again.Acquired());
  const std::string missing = Path("missing");
  EXPECT_THAT(ErrorOf([&] { TDirectoryLock lock(missing); }), HasSubstr(missing));
}

struct OpenFailureCase {
  const char* why;
  std::string name;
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
  EXPECT_TRUE(fs::is_directory(Path("dir")));
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(FilesTest, FileStreamWriteAfterCloseThrows) {
  const std::string path = Path("closed.bin");
  TFileStream file(path);
  file.Write("a", 1);
  file.Close();
  EXPECT_THROW(file.Write("b", 1), EFileError);
  EXPECT_EQ(file.Written(), 1);
  EXPECT_EQ(Read(path), "a");
}

}  // namespace
