// Lists that carry SIZEn and SHA256n make updates incremental: an installed file that already
// has the listed size and hash is neither queried, downloaded, swapped nor asked about.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "support/WindowFixture.h"

using test_support::kSuccess;
using test_support::ReadFile;
using test_support::Response;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::UpdateList;
using test_support::WindowTest;
using test_support::WriteFile;

namespace {

ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct IncrementalCase {
  const char* name;
  std::set<int> changed;  // indexes whose served content differs from the installed one
  bool sameSize;          // a changed file keeps its size, only its hash differs
};

class IncrementalTest : public WindowTest {};

TEST_F(IncrementalTest, OnlyFilesThatDifferFromTheListAreFetched) {
  const IncrementalCase cases[] = {
      {"all unchanged", {}, false},
      {"3 of 20 changed", {2, 9, 17}, false},
      {"one of the same size with another hash", {5}, true},
  };
  for (const IncrementalCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    UpdateList list("2.0");
    std::vector<ino_t> inodes;
    for (int i = 1; i <= 20; ++i) {
      const std::string name = "f" + std::to_string(i) + ".dat";
      const std::string installed = "content of " + name;
      std::string served = installed;
      if (c.changed.count(i))
        served = c.sameSize ? std::string(installed.size(), 'x') : served + " v2";
      WriteFile(app / name, installed);
      inodes.push_back(Inode(app / name));
      Server().file("/" + name, served);
      list.File(Server().url("/" + name))
          .Key("SIZE", std::to_string(served.size()))
          .Key("SHA256", Sha256Hex(served));
    }
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    WriteConfig("/list.ini", "1.0");
    Click();

    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    std::vector<std::string> fetched;
    for (const auto& r : Server().requests())
      if (r.target != "/list.ini") fetched.push_back(r.method + " " + r.target);
    std::vector<std::string> expected;
    for (const int i : c.changed) expected.push_back("HEAD /f" + std::to_string(i) + ".dat");
    for (const int i : c.changed) expected.push_back("GET /f" + std::to_string(i) + ".dat");
    EXPECT_EQ(fetched, expected);
    for (int i = 1; i <= 20; ++i) {
      const std::string name = "f" + std::to_string(i) + ".dat";
      // An unchanged file is not even swapped: it is the same inode as before.
      EXPECT_EQ(Inode(app / name) == inodes[i - 1], !c.changed.count(i)) << name;
      EXPECT_FALSE(PathExists(app / (name + ".bak"))) << name;
      EXPECT_FALSE(PathExists(app / (name + ".del"))) << name;
    }
  }
}

}  // namespace
