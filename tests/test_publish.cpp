#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GlobalFunction.h"
#include "platform/IniFile.h"
#include "support/PublishTool.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using test_support::Publish;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

const std::string kBase = "https://cdn.example.com/app/2.0/";

class PublishTest : public testing::Test {
 protected:
  PublishTest() { fs::create_directory(rel_); }
  void Add(const std::string& name, const std::string& content = "x") {
    WriteFile(rel_ + "/" + name, content);
  }
  std::string Value(const std::string& list, const std::string& section, const std::string& key) {
    return ReadIniString(list, section, key);
  }
  // The sha256sum of a file, from the coreutils program.
  std::string Sha256Sum(const std::string& path) {
    const auto r = test_support::RunProgram({"/usr/bin/sha256sum", path}, work_.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out.substr(0, 64);
  }

  TempDir work_;
  const std::string rel_ = work_ / "rel";
  const std::string list_ = work_ / "list.ini";
};

struct RefusalCase {
  const char* name;
  std::function<void(const std::string& rel)> setUp;
  std::vector<std::string> args;  // before DIR; defaults for --version, --base-url, -o
  std::string message;            // a part of what is printed
};

void Files(const std::string& rel, std::initializer_list<const char*> names) {
  for (const char* n : names) WriteFile(rel + "/" + n, n);
}

const RefusalCase kRefusals[] = {
    {"subdirectory",
     [](auto& r) { Files(r, {"a.dll"}), fs::create_directory(r + "/sub"); },
     {},
     "subdirectory"},
    {"link to a directory",
     [](auto& r) { fs::create_directory_symlink("/tmp", r + "/tmp"); },
     {},
     "subdirectory"},
    {"fifo", [](auto& r) { mkfifo((r + "/pipe").c_str(), 0600); }, {}, "not a regular file"},
    {"backslash", [](auto& r) { Files(r, {"..\\x.dll"}); }, {}, "refuses names"},
    {"colon", [](auto& r) { Files(r, {"c:x.dll"}); }, {}, "refuses names"},
    {"blank in the name", [](auto& r) { Files(r, {"a b.txt"}); }, {}, "\"a%20b.txt\""},
    {"non-ASCII name", [](auto& r) { Files(r, {"\xE4\xB8\xAD.txt"}); }, {}, "\"%E4%B8%AD.txt\""},
    {"percent sign", [](auto& r) { Files(r, {"100%.txt"}); }, {}, "\"100%25.txt\""},
    {"work copy name",
     [](auto& r) {
       Files(r, {"x.dll", "x.dll.bak"});
     },
     {},
     "its own copy of \"x.dll\""},
    {"previous copy name",
     [](auto& r) {
       Files(r, {"x.dll", "x.dll.del"});
     },
     {},
     "its own copy of \"x.dll\""},
    {"the list's name", [](auto& r) { Files(r, {"list.ini"}); }, {}, "list is saved under"},
    {"257 files",
     [](auto& r) {
       for (int i = 0; i < 257; ++i) WriteFile(r + "/f" + std::to_string(i), "");
     },
     {},
     "257 files, but the updater reads at most 256"},
    {"256 files and the config",
     [](auto& r) {
       for (int i = 0; i < 256; ++i) WriteFile(r + "/f" + std::to_string(i), "");
       WriteFile(r + "/../cfg.ini", "[INFO]\nVERSION=1\n");
     },
     {"--config", "cfg.ini"},
     "257 files"},
    {"config but a subdirectory",
     [](auto& r) {
       fs::create_directory(r + "/sub");
       WriteFile(r + "/../cfg.ini", "[INFO]\nVERSION=1\n");
     },
     {"--config", "cfg.ini"},
     "subdirectory"},
    {"1.10 after 1.9",
     [](auto& r) { WriteFile(r + "/../old.ini", "[INFO]\nVERSION=1.9\n"); },
     {"--previous", "old.ini", "--version", "1.10"},
     "\"1.10\" sorts before \"1.9\""},
    {"same version",
     [](auto& r) { WriteFile(r + "/../old.ini", "[INFO]\nVERSION=2.0\n"); },
     {"--previous", "old.ini"},
     "does not sort after \"2.0\""},
    {"previous list missing", [](auto&) {}, {"--previous", "old.ini"}, "no such file"},
    {"previous list without version",
     [](auto& r) { WriteFile(r + "/../old.ini", "[INFO]\n"); },
     {"--previous", "old.ini"},
     "has no [INFO] VERSION"},
    {"list into a missing directory",
     [](auto& r) { WriteFile(r + "/../cfg.ini", "[INFO]\nVERSION=1\n"); },
     {"--config", "cfg.ini", "-o", "none/list.ini"},
     "no directory"},
    {"list inside the release", [](auto&) {}, {"-o", "rel/list.ini"}, "lies in the release"},
    {"config missing", [](auto&) {}, {"--config", "none.ini"}, "none.ini"},
    {"version with outer blank", [](auto&) {}, {"--version", " 2.0"}, "cannot be a version"},
    {"version quoted", [](auto&) {}, {"--version", "\"2.0\""}, "cannot be a version"},
    {"empty version", [](auto&) {}, {"--version", ""}, "cannot be a version"},
    {"ftp base", [](auto&) {}, {"--base-url", "ftp://h/"}, "must start with http"},
    {"query in base", [](auto&) {}, {"--base-url", "http://h/?a=1"}, "'?'"},
    {"unknown option", [](auto&) {}, {"--sign"}, "unknown option --sign"},
    {"option twice", [](auto&) {}, {"--version", "3", "--version", "4"}, "given twice"},
    {"two directories", [](auto&) {}, {"other"}, "exactly one release directory"},
};

TEST_F(PublishTest, RefusalsWriteNothing) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.name);
    TempDir work;
    const std::string rel = work / "rel";
    fs::create_directory(rel);
    c.setUp(rel);
    // Defaults for what the case does not give itself.
    std::vector<std::string> args;
    auto given = [&](const char* option) {
      return std::ranges::find(c.args, option) != c.args.end();
    };
    if (!given("--version")) args.insert(args.end(), {"--version", "2.0"});
    if (!given("--base-url")) args.insert(args.end(), {"--base-url", kBase});
    if (!given("-o")) args.insert(args.end(), {"-o", "list.ini"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("rel");
    const auto before = test_support::Snapshot(work.path());
    const auto r = Publish(args, work.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test_support::Snapshot(work.path()), before);
  }
}

TEST_F(PublishTest, MissingDirectoryAndMissingOptions) {
  const std::vector<std::vector<std::string>> cases = {
      {"--version", "2", "--base-url", kBase, "nowhere"},
      {"--base-url", kBase, "rel"},
      {"--version", "2", "rel"},
      {"--version", "2", "--base-url", kBase},
      {"--version"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    const auto r = Publish(args, work_.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(PublishTest, ListsEveryFileInByteOrderWithSizeAndHash) {
  const std::vector<std::string> names = {"b", "B", "a.dll", "_x", "~t", "Z-1.2", "0", "empty"};
  for (const std::string& n : names) Add(n, n == "empty" ? "" : "content of " + n + "\n");
  Add("Config.ini", "[INFO]\nVERSION=2.0\n");
  const auto r =
      Publish({"--version", "2.0", "--base-url", kBase, "-o", list_, "rel"}, work_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");  // Config.ini has the new version: no warning

  const std::vector<std::string> order = {"0",     "B", "Config.ini", "Z-1.2", "_x",
                                          "a.dll", "b", "empty",      "~t"};
  EXPECT_EQ(Value(list_, "INFO", "VERSION"), "2.0");
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const std::string path = rel_ + "/" + order[i];
    SCOPED_TRACE(order[i]);
    const std::string url = Value(list_, "UPDATEFILE", "FILE" + n);
    EXPECT_EQ(url, kBase + order[i]);
    EXPECT_EQ(GetUrlFileName(url), order[i]);  // the name the updater installs it under
    EXPECT_EQ(Value(list_, "UPDATEFILE", "VERSION" + n), "2.0");
    EXPECT_EQ(Value(list_, "UPDATEFILE", "SIZE" + n), std::to_string(fs::file_size(path)));
    EXPECT_EQ(Value(list_, "UPDATEFILE", "SHA256" + n), Sha256Sum(path));
  }
  EXPECT_EQ(Value(list_, "UPDATEFILE", "FILE" + std::to_string(order.size() + 1)), "");
}

TEST_F(PublishTest, BaseUrlGetsOneSlashAndStandardOutputHoldsTheSameList) {
  Add("a", "1");
  Add("Config.ini", "[INFO]\nVERSION=2.0\n");
  const auto toFile =
      Publish({"--version", "2.0", "--base-url", "http://h/x", "-o", list_, "rel"}, work_.path());
  ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
  EXPECT_EQ(Value(list_, "UPDATEFILE", "FILE2"), "http://h/x/a");
  const auto toOut =
      Publish({"--version", "2.0", "--base-url", "http://h/x/", "rel"}, work_.path());
  ASSERT_EQ(toOut.exitCode, 0) << toOut.err;
  EXPECT_EQ(toOut.out, ReadFile(list_));
  // An existing list is replaced.
  WriteFile(list_, "old");
  ASSERT_EQ(
      Publish({"--version", "2.0", "--base-url", "http://h/x", "-o", list_, "rel"}, work_.path())
          .exitCode,
      0);
  EXPECT_EQ(ReadFile(list_), toOut.out);
}

TEST_F(PublishTest, WarnsWithoutAConfigOfTheNewVersion) {
  Add("a");
  const struct {
    const char* name;
    const char* config;  // nullptr: none in the release
    bool warns;
  } cases[] = {
      {"none", nullptr, true},
      {"older version", "[INFO]\nVERSION=1.0\n", true},
      {"new version", "[info]\r\nversion = 2.0\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.config) Add("Config.ini", c.config);
    const auto r =
        Publish({"--version", "2.0", "--base-url", kBase, "-o", list_, "rel"}, work_.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.find("warning") != std::string::npos, c.warns) << r.err;
    EXPECT_EQ(Value(list_, "UPDATEFILE", "FILE1"), kBase + (c.config ? "Config.ini" : "a"));
  }
}

TEST_F(PublishTest, ConfigIsAddedWithTheNewVersion) {
  struct Case {
    const char* name;
    std::string config;
    std::string expected;
  };
  const Case cases[] = {
      {"key replaced", "[UPDATE]\nLISTADDRESS=http://h/l.ini\n[INFO]\nVERSION=1.0\nX=1\n",
       "[UPDATE]\nLISTADDRESS=http://h/l.ini\n[INFO]\nVERSION=2.0\nX=1\n"},
      {"crlf and case kept",
       "\xEF\xBB\xBF[Info]\r\n version = 1.0 \r\n[UPDATE]\r\nLISTADDRESS=u\r\n",
       "\xEF\xBB\xBF[Info]\r\nVERSION=2.0\r\n[UPDATE]\r\nLISTADDRESS=u\r\n"},
      {"key added to the first section",
       "[INFO]\nNAME=x\n[UPDATE]\nLISTADDRESS=u\n[INFO]\nVERSION=0\n",
       "[INFO]\nVERSION=2.0\nNAME=x\n[UPDATE]\nLISTADDRESS=u\n[INFO]\nVERSION=0\n"},
      {"section added", "[UPDATE]\nLISTADDRESS=u",
       "[UPDATE]\nLISTADDRESS=u\n[INFO]\nVERSION=2.0\n"},
      {"commented key ignored", "[INFO]\n;VERSION=1\n", "[INFO]\nVERSION=2.0\n;VERSION=1\n"},
      {"last line without break", "[INFO]\nVERSION=1", "[INFO]\nVERSION=2.0"},
  };
  Add("a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(work_ / "cfg.ini", c.config);
    const auto r = Publish(
        {"--version", "2.0", "--base-url", kBase, "--config", "cfg.ini", "-o", list_, "rel"},
        work_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string written = rel_ + "/Config.ini";
    EXPECT_EQ(ReadFile(written), c.expected);
    EXPECT_EQ(ReadIniString(written, "INFO", "VERSION"), "2.0");
    EXPECT_EQ(ReadFile(work_ / "cfg.ini"), c.config);  // the vendor's copy is left alone
    EXPECT_EQ(Value(list_, "UPDATEFILE", "FILE1"), kBase + "Config.ini");
    EXPECT_EQ(Value(list_, "UPDATEFILE", "SHA2561"), Sha256Sum(written));
    EXPECT_EQ(Value(list_, "UPDATEFILE", "SIZE1"), std::to_string(c.expected.size()));
  }
}

TEST_F(PublishTest, PreviousVersionThatSortsBeforeIsAccepted) {
  Add("a");
  WriteFile(work_ / "old.ini", "[INFO]\nVERSION=1.9\n");
  for (const char* version : {"1.9.1", "1.9a", "2"}) {
    SCOPED_TRACE(version);
    const auto r = Publish(
        {"--version", version, "--base-url", kBase, "--previous", "old.ini", "-o", list_, "rel"},
        work_.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Value(list_, "INFO", "VERSION"), version);
  }
}

TEST_F(PublishTest, HelpNamesEveryOption) {
  const auto r = Publish({"--help"}, work_.path());
  EXPECT_EQ(r.exitCode, 0);
  for (const char* option : {"--version", "--base-url", "--previous", "--config", "-o"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
