#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include "core/GlobalFunction.h"
#include "engine/DownloadFileInfo.h"
#include "platform/posix/PosixRunFiles.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Relative path -> content. A key ending with '/' is a directory (its value is unused).
using Tree = std::map<std::string, std::string>;

void MakeTree(const fs::path& root, const Tree& tree) {
  for (const auto& [name, content] : tree) {
    if (name.ends_with('/')) {
      fs::create_directories(root / name);
      continue;
    }
    fs::create_directories((root / name).parent_path());
    std::ofstream out(root / name, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    ASSERT_TRUE(out) << "cannot write " << (root / name);
  }
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything under root, so a test sees files that appeared or vanished as well as contents.
Tree ListTree(const fs::path& root) {
  Tree tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).generic_string();
    if (e.is_directory())
      tree[name + "/"] = "";
    else
      tree[name] = ReadAll(e.path());
  }
  return tree;
}

// The application directory is a fresh temporary directory.
class DownloadFileInfoTest : public testing::Test {
 protected:
  test_support::TempDir dir_;
  const std::string appDir_ = dir_.path() + "/";
};

TEST_F(DownloadFileInfoTest, NewEntryIsEmptyAndNeedsUpdate) {
  const TDownloadFileInfo entry;
  EXPECT_EQ(entry.URL(), "");
  EXPECT_EQ(entry.FileName(), "");
  EXPECT_EQ(entry.LocalFile(), "");
  EXPECT_EQ(entry.TempFile(), "");
  EXPECT_EQ(entry.Version(), "");
  EXPECT_EQ(entry.Size(), 0);
  EXPECT_TRUE(entry.NeedUpdate());
}

struct PrepareCase {
  std::string url;
  std::string fileName;
  bool accepted;
};

TEST_F(DownloadFileInfoTest, PrepareNamesFilesInTheAppDirectoryOrRefuses) {
  const PrepareCase cases[] = {
      {"http://h/dir/app.dll", "app.dll", true},
      {"app.dll", "app.dll", true},
      {"http://h/x.dll?v=2", "x.dll?v=2", true},
      {"http://h/a/..\\x.dll", "..\\x.dll", false},
      {"http://h/c:x.dll", "c:x.dll", false},
      {"http://h/..", "..", false},
      {"http://h/.", ".", false},
      // An empty name is accepted here; ReplaceFile is what refuses it.
      {"http://h/", "", true},
  };
  for (const PrepareCase& c : cases) {
    SCOPED_TRACE(c.url);
    TDownloadFileInfo entry;
    // A refused name must also clear names left from an earlier accepted one.
    entry.SetURL("http://h/earlier.dll");
    ASSERT_TRUE(entry.Prepare(appDir_));
    entry.SetURL(c.url);
    EXPECT_EQ(entry.Prepare(appDir_), c.accepted);
    EXPECT_EQ(entry.FileName(), c.fileName);
    if (c.accepted) {
      EXPECT_EQ(entry.LocalFile(), appDir_ + c.fileName);
      EXPECT_EQ(entry.TempFile(), appDir_ + c.fileName + ".bak");
    } else {
      EXPECT_EQ(entry.LocalFile(), "");
      EXPECT_EQ(entry.TempFile(), "");
    }
  }
}

struct ReplaceCase {
  const char* why;
  std::string url;
  Tree before;
  bool prepared;
  bool replaced;
  Tree after;
};

TEST_F(DownloadFileInfoTest, ReplaceFileSwapsWithoutLosingTheInstalledFile) {
  const ReplaceCase cases[] = {
      {"first installation only renames the download",
       "http://h/app.dll",
       {{"app.dll.bak", "new"}},
       true,
       true,
       {{"app.dll", "new"}}},
      {"normal swap keeps the old copy aside",
       "http://h/app.dll",
       {{"app.dll", "old"}, {"app.dll.bak", "new"}},
       true,
       true,
       {{"app.dll", "new"}, {"app.dll.del", "old"}}},
      {"a left-over old copy gives way to the current one",
       "http://h/app.dll",
       {{"app.dll", "old"}, {"app.dll.bak", "new"}, {"app.dll.del", "older"}},
       true,
       true,
       {{"app.dll", "new"}, {"app.dll.del", "old"}}},
      {"a missing download puts the installed file back",
       "http://h/app.dll",
       {{"app.dll", "old"}},
       true,
       false,
       {{"app.dll", "old"}}},
      // A directory in the way of the old copy makes the first rename fail.
      {"the old copy's name is taken",
       "http://h/app.dll",
       {{"app.dll", "old"}, {"app.dll.bak", "new"}, {"app.dll.del/", ""}},
       true,
       false,
       {{"app.dll", "old"}, {"app.dll.bak", "new"}, {"app.dll.del/", ""}}},
      {"a directory named like the file",
       "http://h/app.dll",
       {{"app.dll/keep.txt", "kept"}, {"app.dll.bak", "new"}},
       true,
       false,
       {{"app.dll/", ""}, {"app.dll/keep.txt", "kept"}, {"app.dll.bak", "new"}}},
      // Files with these exact names would be swapped if the name were not refused.
      {"backslash name",
       "http://h/a/..\\x.dll",
       {{"..\\x.dll", "old"}, {"..\\x.dll.bak", "new"}},
       false,
       false,
       {{"..\\x.dll", "old"}, {"..\\x.dll.bak", "new"}}},
      {"drive name",
       "http://h/c:x.dll",
       {{"c:x.dll", "old"}, {"c:x.dll.bak", "new"}},
       false,
       false,
       {{"c:x.dll", "old"}, {"c:x.dll.bak", "new"}}},
      {"parent directory name",
       "http://h/..",
       {{"...bak", "new"}},
       false,
       false,
       {{"...bak", "new"}}},
      // LocalFile is the application directory itself and TempFile is the directory + ".bak".
      {"empty name", "http://h/", {{".bak", "new"}}, true, false, {{".bak", "new"}}},
  };
  int index = 0;
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.why);
    const fs::path caseDir = dir_ / std::to_string(index++);
    fs::create_directory(caseDir);
    MakeTree(caseDir, c.before);

    TDownloadFileInfo entry;
    TPosixRunFiles files;
    entry.SetURL(c.url);
    EXPECT_EQ(entry.Prepare(caseDir.string() + "/"), c.prepared);
    EXPECT_EQ(entry.ReplaceFile(files), c.replaced);
    EXPECT_EQ(ListTree(caseDir), c.after);
  }
  // The parent of each case directory must not have gained anything either.
  for (const fs::directory_entry& e : fs::directory_iterator(dir_.path())) {
    EXPECT_TRUE(e.is_directory()) << e.path();
  }
}

// A leftover under the old copy's name is looked for only when the second name is taken: a
// leftover of any kind gives way, or the swap fails naming it and the system's reason, with
// the installed file untouched.
TEST_F(DownloadFileInfoTest, ALeftoverOldCopyOfAnyKindGivesWayOrIsNamed) {
  enum class TLeftover {
    SymlinkToInstalled,
    DanglingSymlink,
    HardLinkOfInstalled,
    Fifo,
    Directory
  };
  const struct {
    const char* why;
    TLeftover leftover;
    bool replaced;
    std::string reason;  // a part of the failure's text
  } cases[] = {
      {"a symlink to the installed file", TLeftover::SymlinkToInstalled, true, ""},
      {"a dangling symlink", TLeftover::DanglingSymlink, true, ""},
      {"a hard link of the installed file", TLeftover::HardLinkOfInstalled, true, ""},
      {"a FIFO", TLeftover::Fifo, true, ""},
      {"a directory", TLeftover::Directory, false, "remove "},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const fs::path caseDir = dir_ / std::to_string(index++);
    fs::create_directory(caseDir);
    MakeTree(caseDir, {{"app.dll", "old"}, {"app.dll.bak", "new"}});
    const fs::path old = caseDir / "app.dll.del";
    switch (c.leftover) {
      case TLeftover::SymlinkToInstalled:
        fs::create_symlink("app.dll", old);
        break;
      case TLeftover::DanglingSymlink:
        fs::create_symlink("gone.dll", old);
        break;
      case TLeftover::HardLinkOfInstalled:
        fs::create_hard_link(caseDir / "app.dll", old);
        break;
      case TLeftover::Fifo:
        ASSERT_EQ(::mkfifo(old.c_str(), 0600), 0);
        break;
      case TLeftover::Directory:
        fs::create_directory(old);
        break;
    }
    TDownloadFileInfo entry;
    TPosixRunFiles files;
    entry.SetURL("http://h/app.dll");
    ASSERT_TRUE(entry.Prepare(caseDir.string() + "/"));
    std::string why;
    EXPECT_EQ(entry.ReplaceFile(files, &why), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(why, "");
      // Checked first: a FIFO left there would hold up the read of the tree.
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(old)));
      EXPECT_EQ(ListTree(caseDir), (Tree{{"app.dll", "new"}, {"app.dll.del", "old"}}));
    } else {
      EXPECT_NE(why.find(c.reason + old.string() + ": " + std::strerror(EISDIR)), std::string::npos)
          << why;
      EXPECT_EQ(ReadAll(caseDir / "app.dll"), "old");
      EXPECT_EQ(ReadAll(caseDir / "app.dll.bak"), "new");
    }
  }
}

}  // namespace
