#include <gtest/gtest.h>

#include <cstdlib>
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

}  // namespace
