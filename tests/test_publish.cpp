/*
 * Runs the publishing tool on small release directories built in temporary folders and checks its
 * exit code, its two output streams and the list it writes. Lists and configurations are read back
 * with the functions from the core and trust headers that parse INI files, dates, URL names and
 * keys. File hashes are checked against sha256sum or a helper's digest. One table of refused
 * inputs checks that nothing on disk changes, and the remaining tests cover accepted releases,
 * what a previous list changes, dates, and the command line. Tests that loop over cases often
 * reuse one release directory, so there the order of the cases can matter.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/GlobalFunction.h"
#include "core/IniFile.h"
#include "core/ListDate.h"
#include "support/PublishTool.h"
#include "support/Sha256Hex.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"
#include "trust/ListSignature.h"

namespace {

namespace fs = std::filesystem;
using test_support::Publish;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// Ends in a slash, so the tests can form an expected URL by plain concatenation: kBase + "a".
const std::string kBase = "https://cdn.example.com/app/2.0/";
// A minisign public key line: the example key of minisign's own documentation.
constexpr char kKey[] = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";

// GoogleTest builds a new fixture object for each test, so each one starts with its own work
// directory and an empty "rel" inside it. The tool is run with the work directory as its current
// one, which is why arguments can be short relative names such as "rel" or "old.ini".
class PublishTest : public testing::Test {
 protected:
  PublishTest() { fs::create_directory(rel_); }
  void Add(const std::string& name, const std::string& content = "x") {
    WriteFile(rel_ + "/" + name, content);
  }
  // The tests take "" to mean that the key is not there. Where a missing key must be told from an
  // empty one, they read through TIniFile with "(absent)" as the default instead.
  std::string Value(const std::string& list, const std::string& section, const std::string& key) {
    return ReadIniString(test_support::TestIni(), list, section, key);
  }
  // The sha256sum of a file, from the coreutils program.
  std::string Sha256Sum(const std::string& path) {
    const auto r = test_support::RunProgram({"/usr/bin/sha256sum", path}, work_.path());
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot stand
    // in a function that returns a string. After a failed run the result is just a shorter or
    // empty string, which then fails the caller's comparison.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The digest comes first on the line, before the file name: 256 bits at 4 bits per hex digit
    // make 64 characters.
    return r.out.substr(0, 64);
  }

  // Must stay the first member: rel_ and list_ are initialised from it, in the order of
  // declaration, and the constructor's body then creates rel_.
  TempDir work_;
  const std::string rel_ = work_ / "rel";
  const std::string list_ = work_ / "list.ini";
};

// Whole seconds since the Unix epoch with the fraction cut off, the same unit in which the tests
// compare parsed list dates.
std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One input the tool must refuse. setUp runs on a fresh, empty release directory before the tool
// starts. A file the case needs beside the release is written as rel + "/../cfg.ini", which lands
// in the directory the tool runs in, so the arguments can call it plain "cfg.ini".
struct RefusalCase {
  const char* name;
  std::function<void(const std::string& rel)> setUp;
  std::vector<std::string> args;  // before DIR; defaults for --version, --base-url, -o
  std::string message;            // a part of what is printed
};

// Each file holds its own name as content, since these cases are about names and not about what is
// inside.
void Files(const std::string& rel, std::initializer_list<const char*> names) {
  for (const char* n : names) WriteFile(rel + "/" + n, n);
}

// Each case should be wrong in one way only, as the test looks for that one message. A case that
// needs a previous list therefore gives it a VERSION that sorts before 2.0 unless the version
// itself is the point, and a case with --config supplies a readable cfg.ini unless the missing
// file is the point.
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
    {"percent sign", [](auto& r) { Files(r, {"100%.txt"}); }, {}, "'%' cannot stand"},
    {"percent-encoding", [](auto& r) { Files(r, {"a%41.txt"}); }, {}, "servers decode %XX"},
    {"fragment", [](auto& r) { Files(r, {"a#1.txt"}); }, {}, "'#' cannot stand"},
    {"query", [](auto& r) { Files(r, {"a?1.txt"}); }, {}, "'?' cannot stand"},
    {"plus", [](auto& r) { Files(r, {"c++.txt"}); }, {}, "read '+' in a path as a blank"},
    {"star",
     [](auto& r) { Files(r, {"a*.txt"}); },
     {},
     "'*' cannot stand in a file name on Windows"},
    {"bracket", [](auto& r) { Files(r, {"a[1].txt"}); }, {}, "'[' cannot stand unencoded"},
    {"brace", [](auto& r) { Files(r, {"a{1}.txt"}); }, {}, "'{' cannot stand unencoded"},
    {"tab", [](auto& r) { Files(r, {"a\tb.txt"}); }, {}, "the control character 0x09"},
    {"blank at the end", [](auto& r) { Files(r, {"a.txt "}); }, {}, "a blank at its end"},
    {"not UTF-8", [](auto& r) { Files(r, {"\xD6\xD0.txt"}); }, {}, "not valid UTF-8"},
    {"work copy name",
     [](auto& r) {
       // Both files are needed: the message names x.dll as the file whose copy would take the name
       // of the other one.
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
       // One more than the limit of 256. The files are empty because only their number counts.
       for (int i = 0; i < 257; ++i) WriteFile(r + "/f" + std::to_string(i), "");
     },
     {},
     "257 files, but the updater reads at most 256"},
    {"256 files and the config",
     [](auto& r) {
       // 256 files alone are just within the limit. The Config.ini that --config adds to the
       // release is the 257th, so it has to be counted before it is written.
       for (int i = 0; i < 256; ++i) WriteFile(r + "/f" + std::to_string(i), "");
       WriteFile(r + "/../cfg.ini", "[INFO]\nVERSION=1\n");
     },
     {"--config", "cfg.ini"},
     "257 files"},
    {"config but a subdirectory",
     [](auto& r) {
       // The configuration is fine and the directory is not. Together with the snapshot comparison
       // this shows that Config.ini is not put into a release that is then refused.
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
    {"no expiry days", [](auto&) {}, {"--expires", "0"}, "from 1 to 3650"},
    {"expiry not a number", [](auto&) {}, {"--expires", "7d"}, "from 1 to 3650"},
    {"expiry too far", [](auto&) {}, {"--expires", "3651"}, "from 1 to 3650"},
    {"expiry twice", [](auto&) {}, {"--expires", "7", "--expires", "8"}, "given twice"},
    {"public key without config", [](auto&) {}, {"--public-key", kKey}, "needs --config"},
    {"public key that is none",
     [](auto& r) { WriteFile(r + "/../cfg.ini", "[INFO]\nVERSION=1\n"); },
     {"--config", "cfg.ini", "--public-key", kKey, "--public-key", "RWnot-a-key"},
     "--public-key RWnot-a-key is neither"},
    {"the state file's name", [](auto& r) { Files(r, {".updater-state"}); }, {}, "its own state"},
    {"the state's new copy's name",
     [](auto& r) { Files(r, {".updater-state.new"}); },
     {},
     "its own state"},
    {"previous list published now or later",
     [](auto& r) {
       // A date this far ahead cannot be waited out, unlike the one of the next second in a later
       // test. VERSION=1.0 sorts before 2.0, so the date alone is the reason to refuse.
       WriteFile(r + "/../old.ini", "[INFO]\nVERSION=1.0\nPUBLISHED=9999-12-31T23:59:59Z\n");
     },
     {"--previous", "old.ini"},
     "would refuse this list as older"},
    {"previous list with a malformed date",
     [](auto& r) { WriteFile(r + "/../old.ini", "[INFO]\nVERSION=1.0\nPUBLISHED=today\n"); },
     {"--previous", "old.ini"},
     "PUBLISHED \"today\" is not a date"},
    {"the installation's settings file's name",
     [](auto& r) { Files(r, {"Updater.ini"}); },
     {},
     "installations keep their own settings"},
    {"the lock's name", [](auto& r) { Files(r, {".updater.lock"}); }, {}, "run's lock"},
    {"the root's name", [](auto& r) { Files(r, {".updater-root"}); }, {}, "root of trust"},
    {"the root's new copy's name",
     [](auto& r) { Files(r, {".updater-root.new"}); },
     {},
     "root of trust"},
    {"product with an outer blank", [](auto&) {}, {"--product", "A "}, "cannot be a product"},
    {"empty product", [](auto&) {}, {"--product", ""}, "cannot be a product"},
    {"product twice", [](auto&) {}, {"--product", "A", "--product", "B"}, "given twice"},
    {"product unlike the config's",
     [](auto& r) { WriteFile(r + "/../cfg.ini", "[UPDATE]\nPRODUCT=A\n[INFO]\nVERSION=1\n"); },
     {"--config", "cfg.ini", "--product", "B"},
     "--product B differs from [UPDATE] PRODUCT \"A\" of cfg.ini"},
    {"product unlike the release's Config.ini",
     [](auto& r) { WriteFile(r + "/Config.ini", "[UPDATE]\nPRODUCT=A\n[INFO]\nVERSION=2.0\n"); },
     {"--product", "B"},
     "differs from [UPDATE] PRODUCT \"A\""},
    {"previous list published a minute ahead",
     [](auto& r) {
       // Computed when the case runs, so it lies 60 seconds ahead however long the earlier cases
       // took. A lead of one second is waited for, as a later test shows; a minute is refused.
       WriteFile(r + "/../old.ini",
                 "[INFO]\nVERSION=1.0\nPUBLISHED=" + FormatListDate(Now() + 60) + "\n");
     },
     {"--previous", "old.ini"},
     "seconds after this machine's clock"},
    {"published not a date", [](auto&) {}, {"--published", "today"}, "must be a date"},
    {"published later than now",
     [](auto&) {},
     {"--published", "9999-12-31T23:59:59Z"},
     "lies after now"},
    {"published not after the previous list",
     [](auto& r) {
       // The two dates are equal on purpose: the new one must be strictly later. With --published
       // the date is fixed, so there is no later second to wait for.
       WriteFile(r + "/../old.ini", "[INFO]\nVERSION=1.0\nPUBLISHED=2026-01-01T00:00:00Z\n");
     },
     {"--previous", "old.ini", "--published", "2026-01-01T00:00:00Z"},
     "is not after the PUBLISHED 2026-01-01T00:00:00Z"},
    {"published so long ago that it has expired",
     [](auto&) {},
     {"--published", "2020-01-01T00:00:00Z", "--expires", "30"},
     "which has passed"},
    {"published twice",
     [](auto&) {},
     {"--published", "2020-01-01T00:00:00Z", "--published", "2020-01-01T00:00:01Z"},
     "given twice"},
    {"unknown option", [](auto&) {}, {"--sign"}, "unknown option --sign"},
    {"option twice", [](auto&) {}, {"--version", "3", "--version", "4"}, "given twice"},
    {"two directories", [](auto&) {}, {"other"}, "exactly one release directory"},
};

// Uses a directory of its own for each case instead of the fixture's, so that files left by one
// case cannot cause or hide the refusal of the next. The checks are EXPECTs, so a failing case
// does not keep the following ones from running, and the trace tells which case failed.
TEST_F(PublishTest, RefusalsWriteNothing) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.name);
    TempDir work;
    const std::string rel = work / "rel";
    fs::create_directory(rel);
    c.setUp(rel);
    // Defaults for what the case does not give itself.
    std::vector<std::string> args;
    // Looks for the option's exact spelling among the case's arguments. A default is added only
    // when it is absent; otherwise the tool would stop at "given twice" and never reach the
    // refusal the case is about.
    auto given = [&](const char* option) {
      return std::ranges::find(c.args, option) != c.args.end();
    };
    if (!given("--version")) args.insert(args.end(), {"--version", "2.0"});
    if (!given("--base-url")) args.insert(args.end(), {"--base-url", kBase});
    if (!given("-o")) args.insert(args.end(), {"-o", "list.ini"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The directory goes last, after the case's own arguments. For the case that already passes
    // "other" this makes two directories, which is what it wants refused.
    args.push_back("rel");
    // Taken after setUp, so the case's own files are in both snapshots and a difference can only
    // come from the run: a list, a Config.ini or a leftover working file.
    const auto before = test_support::Snapshot(work.path());
    const auto r = Publish(args, work.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test_support::Snapshot(work.path()), before);
  }
}

TEST_F(PublishTest, MissingDirectoryAndMissingOptions) {
  // In order: a directory that does not exist, no --version, no --base-url, no directory at all,
  // and an option whose value is missing. "rel" itself exists, made by the fixture.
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
  // Names picked so that byte order differs from an order that ignores case: digits (0x30) come
  // before capitals (0x41), then "_" (0x5F), small letters (0x61) and "~" (0x7E). "b" and "B" must
  // both survive as separate entries, and "empty" covers a size of 0.
  const std::vector<std::string> names = {"b", "B", "a.dll", "_x", "~t", "Z-1.2", "0", "empty"};
  // The content differs from file to file, so a hash put under the wrong number is noticed.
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
    // Entries are numbered from 1, so order[0] is FILE1.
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
  // The nine files take FILE1 to FILE9; FILE10 must not exist.
  EXPECT_EQ(Value(list_, "UPDATEFILE", "FILE" + std::to_string(order.size() + 1)), "");
}

// The updater installs a file under the last part of its URL as the list spells it, so the list
// holds each name as it is; the clients encode what a request line cannot carry.
TEST_F(PublishTest, NamesStandInTheUrlAsTheyAreSoTheUpdaterInstallsThemUnderThatName) {
  // A blank at the start is accepted here, while one at the end is refused in the table above. The
  // order follows the first bytes: 0x20 for the blank, 0x21 for "!", 0x28 for "(", 0x72 for "r",
  // then 0xE4 and 0xE6 for the Chinese names in UTF-8.
  const std::vector<std::string> names = {
      " 开头.txt", "!$&',;=@~.dat", "(1) a.txt", "read me.txt", "使用说明.txt", "报告 最终版.doc",
  };  // in byte order
  for (const std::string& n : names) Add(n, "content of " + n);
  const auto r =
      Publish({"--version", "2.0", "--base-url", kBase, "-o", list_, "rel"}, work_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string url = Value(list_, "UPDATEFILE", "FILE" + std::to_string(i + 1));
    EXPECT_EQ(url, kBase + names[i]);
    EXPECT_EQ(GetUrlFileName(url), names[i]);
    EXPECT_EQ(Value(list_, "UPDATEFILE", "SHA256" + std::to_string(i + 1)),
              Sha256Sum(rel_ + "/" + names[i]));
  }
}

// The list without its PUBLISHED line, which differs between two runs a second apart.
std::string Undated(std::string list) {
  const std::size_t from = list.find("\nPUBLISHED=");
  // A missing line is reported here, and the list then comes back unchanged instead of erase being
  // called with an invalid position, which would throw.
  EXPECT_NE(from, std::string::npos) << list;
  // Erases from the line break before PUBLISHED up to, but not including, the one after it, so the
  // lines on both sides stay separated by a single break. If PUBLISHED is the last line and has no
  // break, the count is larger than what is left and erase stops at the end of the string.
  if (from != std::string::npos) list.erase(from, list.find('\n', from + 1) - from);
  return list;
}

TEST_F(PublishTest, BaseUrlGetsOneSlashAndStandardOutputHoldsTheSameList) {
  Add("a", "1");
  Add("Config.ini", "[INFO]\nVERSION=2.0\n");
  const auto toFile =
      Publish({"--version", "2.0", "--base-url", "http://h/x", "-o", list_, "rel"}, work_.path());
  ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
  // The base was given without its slash, and one was added. "a" is the second entry because the
  // "C" of Config.ini (0x43) sorts before it (0x61).
  EXPECT_EQ(Value(list_, "UPDATEFILE", "FILE2"), "http://h/x/a");
  // Without -o the list goes to standard output. This base already ends in a slash, so the lists
  // are equal only if no second one is added.
  const auto toOut =
      Publish({"--version", "2.0", "--base-url", "http://h/x/", "rel"}, work_.path());
  ASSERT_EQ(toOut.exitCode, 0) << toOut.err;
  EXPECT_EQ(Undated(toOut.out), Undated(ReadFile(list_)));
  // An existing list is replaced.
  WriteFile(list_, "old");
  ASSERT_EQ(
      Publish({"--version", "2.0", "--base-url", "http://h/x", "-o", list_, "rel"}, work_.path())
          .exitCode,
      0);
  EXPECT_EQ(Undated(ReadFile(list_)), Undated(toOut.out));
}

TEST_F(PublishTest, WarnsWithoutAConfigOfTheNewVersion) {
  Add("a");
  // The cases share one release and must stay in this order: once a case has added Config.ini it
  // is there for the rest, so the case without one has to come first. The last case also shows
  // that section and key match in any case, with blanks around "=" and with CRLF line ends.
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
    // The warning does not turn the run into a failure: the list is still written.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.find("warning") != std::string::npos, c.warns) << r.err;
    // Config.ini sorts before "a" and so takes the first number as soon as it exists.
    EXPECT_EQ(Value(list_, "UPDATEFILE", "FILE1"), kBase + (c.config ? "Config.ini" : "a"));
  }
}

TEST_F(PublishTest, ConfigIsAddedWithTheNewVersion) {
  // The expected text is compared byte for byte, so everything but the VERSION line has to
  // survive: the byte order mark, CRLF, other keys and comments. A VERSION line is replaced whole,
  // so " version = 1.0 " becomes "VERSION=2.0". A missing one goes straight after the first [INFO]
  // header, even if a later [INFO] has the key, and a missing section is added at the end, after a
  // line break if the text lacks one.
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
  // From the second case on the release also holds the Config.ini of the case before, so the loop
  // covers replacing an existing one as well.
  Add("a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(work_ / "cfg.ini", c.config);
    const auto r = Publish(
        {"--version", "2.0", "--base-url", kBase, "--config", "cfg.ini", "-o", list_, "rel"},
        work_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // No warning here, since the Config.ini just written has the version being published.
    EXPECT_EQ(r.err, "");
    const std::string written = rel_ + "/Config.ini";
    EXPECT_EQ(ReadFile(written), c.expected);
    // Reading the value back complements the comparison of bytes: with two [INFO] sections it
    // shows that the reader takes the one the tool changed, 2.0 and not the 0 further down.
    EXPECT_EQ(ReadIniString(test_support::TestIni(), written, "INFO", "VERSION"), "2.0");
    EXPECT_EQ(ReadFile(work_ / "cfg.ini"), c.config);  // the vendor's copy is left alone
    EXPECT_EQ(Value(list_, "UPDATEFILE", "FILE1"), kBase + "Config.ini");
    // "SHA2561" is the key SHA256 with the number 1. The hash and the size must be those of the
    // rewritten file, so the tool has to write Config.ini before it measures it. For the last case
    // the size is 18: 6 for "[INFO]", 1 for the break and 11 for "VERSION=2.0".
    EXPECT_EQ(Value(list_, "UPDATEFILE", "SHA2561"), Sha256Sum(written));
    EXPECT_EQ(Value(list_, "UPDATEFILE", "SIZE1"), std::to_string(c.expected.size()));
  }
}

TEST_F(PublishTest, TheListCarriesWhenItWasPublishedAndUntilWhen) {
  Add("a");
  WriteFile(work_ / "old.ini", "[INFO]\nVERSION=1.0\nPUBLISHED=2020-01-01T00:00:00Z\n");
  // 1 and 3650 are the two ends of the range --expires takes; the table of refusals has 0 and 3651
  // just outside it.
  const struct {
    const char* name;
    std::vector<std::string> extra;
    std::optional<std::int64_t> days;  // EXPIRES this many days after PUBLISHED
  } cases[] = {
      {"no expiry", {}, std::nullopt},
      {"one day", {"--expires", "1"}, 1},
      {"ten years, after a dated previous list",
       {"--expires", "3650", "--previous", "old.ini"},
       3650},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--version", "2.0", "--base-url", kBase, "-o", list_};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back("rel");
    // The clock is read on both sides of the run, so PUBLISHED can be checked as a range without
    // knowing in which second the tool read it.
    const std::int64_t before = Now();
    const auto r = Publish(args, work_.path());
    const std::int64_t after = Now();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto published = ParseListDate(Value(list_, "INFO", "PUBLISHED"));
    ASSERT_TRUE(published) << ReadFile(list_);
    EXPECT_GE(*published, before);
    EXPECT_LE(*published, after);
    // Read with a default that no date can equal, so that without --expires the key is shown to be
    // absent and not merely empty.
    const std::string expires =
        TIniFile(test_support::TestIni(), list_).ReadString("INFO", "EXPIRES", "(absent)");
    if (c.days) {
      // Counted from the PUBLISHED in the list and not from the test's clock, so the result is
      // exact: one day is 86400 seconds later. An EXPIRES that does not parse compares unequal and
      // fails here too.
      EXPECT_EQ(ParseListDate(expires), *published + *c.days * 86400) << expires;
    } else {
      EXPECT_EQ(expires, "(absent)");
    }
    EXPECT_EQ(Value(list_, "UPDATEFILE", "FILE1"), kBase + "a");  // the entries stay as they were
  }
}

TEST_F(PublishTest, ConfigGetsEveryPublicKeyGiven) {
  ASSERT_TRUE(test_support::HaveMinisign()) << "minisign is not installed (scripts/setup)";
  // -W makes a key pair without a password; otherwise minisign would ask for one and the test
  // could not run unattended.
  const auto made =
      test_support::Minisign({"-G", "-p", "new.pub", "-s", "new.sec", "-W"}, work_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::string pub = ReadFile(work_ / "new.pub");
  // The .pub file is a comment line followed by the key line. The final line break has to go
  // first; otherwise rfind would find that one and the key would come out empty.
  pub.pop_back();
  const std::string newKey = pub.substr(pub.rfind('\n') + 1);
  Add("a");
  // Covers both forms of --public-key, the key itself and the path of a .pub file. The keys given
  // replace the old PUBLICKEY as a whole, so the "x" disappears, and they are joined with commas
  // in the order given.
  const struct {
    const char* name;
    std::string config;
    std::vector<std::string> keys;
    std::string expected;  // PUBLICKEY afterwards
  } cases[] = {
      {"one key line", "[UPDATE]\nLISTADDRESS=u\n", {kKey}, kKey},
      {"the old key and the new one's .pub file",
       "[UPDATE]\nLISTADDRESS=u\nPUBLICKEY=x\n",
       {kKey, "new.pub"},
       std::string(kKey) + "," + newKey},
      {"no key given keeps the vendor's", "[UPDATE]\nPUBLICKEY=" + newKey + "\n", {}, newKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(work_ / "cfg.ini", c.config);
    std::vector<std::string> args{"--version", "2.0",     "--base-url", kBase,
                                  "--config",  "cfg.ini", "-o",         list_};
    // The option is repeated once per key. Unlike --version or --expires, giving it twice is not
    // an error.
    for (const std::string& k : c.keys) args.insert(args.end(), {"--public-key", k});
    args.push_back("rel");
    const auto r = Publish(args, work_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string written = rel_ + "/Config.ini";
    EXPECT_EQ(ReadIniString(test_support::TestIni(), written, "UPDATE", "PUBLICKEY"), c.expected);
    EXPECT_EQ(ReadIniString(test_support::TestIni(), written, "INFO", "VERSION"), "2.0");
    std::vector<minisign::TPublicKey> keys;
    EXPECT_TRUE(ParsePublicKeys(c.expected, keys).Ok());
    // With no key given the vendor's single key remains, hence at least 1; the cases expect 1, 2
    // and 1 keys.
    EXPECT_EQ(keys.size(), std::max<std::size_t>(c.keys.size(), 1));
    EXPECT_EQ(Value(list_, "UPDATEFILE", "SHA2561"), Sha256Sum(written));
  }
}

// Installations that name their product take only lists of it, so the list says which product
// it is of, and the Config.ini the release ships says the same.
TEST_F(PublishTest, TheListNamesTheProductOfTheRelease) {
  const struct {
    const char* name;
    std::optional<std::string> config;   // --config's file; none without --config
    std::optional<std::string> shipped;  // the release's own Config.ini, without --config
    std::vector<std::string> args;
    const char* product;  // the list's PRODUCT and the shipped Config.ini's; "(absent)" for none
  } cases[] = {
      {"--product into the config",
       "[UPDATE]\nLISTADDRESS=u\n",
       std::nullopt,
       {"--product", "Viewer"},
       "Viewer"},
      {"from the config", "[UPDATE]\nPRODUCT=Viewer\n", std::nullopt, {}, "Viewer"},
      {"both, the same",
       "[UPDATE]\nPRODUCT=Viewer\n",
       std::nullopt,
       {"--product", "Viewer"},
       "Viewer"},
      {"from the release's Config.ini",
       std::nullopt,
       "[UPDATE]\nPRODUCT=Viewer\n[INFO]\nVERSION=2.0\n",
       {},
       "Viewer"},
      {"none", "[UPDATE]\nLISTADDRESS=u\n", std::nullopt, {}, "(absent)"},
      {"none anywhere", std::nullopt, "[INFO]\nVERSION=2.0\n", {}, "(absent)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that a Config.ini left in the release by one case cannot
    // supply a product to the next.
    TempDir work;
    const std::string rel = work / "rel";
    fs::create_directory(rel);
    WriteFile(rel + "/a", "a");
    std::vector<std::string> args{"--version", "2.0", "--base-url", kBase, "-o", "list.ini"};
    if (c.config) {
      WriteFile(work / "cfg.ini", *c.config);
      args.insert(args.end(), {"--config", "cfg.ini"});
    }
    if (c.shipped) WriteFile(rel + "/Config.ini", *c.shipped);
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("rel");
    const auto r = Publish(args, work.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Also means no warning about the version: --config has the new version written in, and the
    // Config.ini files shipped without it already say 2.0.
    EXPECT_EQ(r.err, "");
    const std::string list = work / "list.ini";
    EXPECT_EQ(TIniFile(test_support::TestIni(), list).ReadString("INFO", "PRODUCT", "(absent)"),
              c.product);
    EXPECT_EQ(TIniFile(test_support::TestIni(), rel + "/Config.ini")
                  .ReadString("UPDATE", "PRODUCT", "(absent)"),
              c.product);
    // Config.ini is entry 1, ahead of "a". Its hash must be taken after PRODUCT has been written
    // into it.
    EXPECT_EQ(Value(list, "UPDATEFILE", "SHA2561"), Sha256Sum(rel + "/Config.ini"));
  }
}

TEST_F(PublishTest, PreviousVersionThatSortsBeforeIsAccepted) {
  Add("a");
  WriteFile(work_ / "old.ini", "[INFO]\nVERSION=1.9\n");
  // Versions are compared as text, not as numbers. "1.9.1" and "1.9a" continue "1.9" and so sort
  // after it, and "2" is greater at the first character. "1.10" is refused in the table above
  // because its "1" after the dot is less than "9".
  for (const char* version : {"1.9.1", "1.9a", "2"}) {
    SCOPED_TRACE(version);
    const auto r = Publish(
        {"--version", version, "--base-url", kBase, "--previous", "old.ini", "-o", list_, "rel"},
        work_.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Value(list_, "INFO", "VERSION"), version);
  }
}

// The lines of `text` that name a file to upload, in the order given.
std::vector<std::string> FilesToUpload(const std::string& text) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a break ends at the end of the text. min turns the npos of a failed
    // search into that position, and the next start then lies past the end and stops the loop.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    // Two blanks at the start mark a file name. Just those two are cut off, so a name that itself
    // begins with a blank keeps it.
    if (line.starts_with("  ")) names.push_back(line.substr(2));
    at = end + 1;
  }
  return names;
}

// A release that changes some files: the others keep the URLs the previous list gave them, so
// that only the changed ones are uploaded, and the list still names every file.
TEST_F(PublishTest, PreviousKeepsTheUrlOfEveryFileItHadWithTheSameSizeAndHash) {
  // The directory of the previous release, on the same host as kBase. An expected URL begins with
  // this if the file is kept and with kBase if it has to be uploaded.
  const std::string before = "https://cdn.example.com/app/1.0/";
  struct Case {
    const char* name;
    std::string content;
    std::string oldEntry;  // FILE, SIZE and SHA256 of the previous list ("" for none)
    bool kept;
  };
  // Builds the lines of one entry with "#" in place of its number, which is filled in once the
  // position in the old list is known. With upper set the digest is in capitals, which must still
  // count as the same hash.
  auto entry = [](const std::string& url, const std::string& content, bool upper = false) {
    std::string sha = test_support::Sha256Hex(content);
    if (upper) std::ranges::transform(sha, sha.begin(), [](char c) { return std::toupper(c); });
    return "FILE#=" + url + "\nSIZE#=" + std::to_string(content.size()) + "\nSHA256#=" + sha + "\n";
  };
  // A URL is kept only when the last part is the file's name as it stands, size and hash are both
  // there and match, and scheme and host are those of the new base. Each false case breaks one of
  // these or has no old entry. For size.dll the hash is right, but the old list says 4 bytes and
  // "abc" has 3; the percent-encoded URL is given up because it does not spell the name as it is.
  const std::vector<Case> cases = {
      {"same.dll", "same", entry(before + "same.dll", "same"), true},
      {"changed.dll", "new", entry(before + "changed.dll", "old"), false},
      {"moved.dll", "m", entry(before + "renamed.dll", "m"), false},
      {"upper.dll", "u", entry(before + "upper.dll", "u", true), true},
      {"unhashed.dll", "h", "FILE#=" + before + "unhashed.dll\n", false},
      {"mirror.dll", "o", entry("https://mirror.example.com/app/1.0/mirror.dll", "o"), false},
      {"plain.dll", "p", entry("http://cdn.example.com/app/1.0/plain.dll", "p"), false},
      {"size.dll", "abc",
       "FILE#=" + before + "size.dll\nSIZE#=4\nSHA256#=" + test_support::Sha256Hex("abc") + "\n",
       false},
      {"\xE4\xB8\xAD.txt", "z", entry(before + "%E4%B8%AD.txt", "z"), false},  // an older tool's
      {"\xE4\xB8\xAD \xE6\x96\x87.txt", "c", entry(before + "\xE4\xB8\xAD \xE6\x96\x87.txt", "c"),
       true},
      {"new.txt", "n", "", false},
  };
  std::string old = "[INFO]\nVERSION=1.0\nPUBLISHED=2020-01-01T00:00:00Z\n[UPDATEFILE]\n";
  int n = 0;
  for (const Case& c : cases) {
    Add(c.name, c.content);
    // A file without an old entry does not use up a number, so the old list is numbered from 1
    // without gaps.
    if (c.oldEntry.empty()) continue;
    std::string lines = c.oldEntry;
    // Each pass replaces the first "#" left, three for a full entry: with n at 0 they become
    // FILE1, SIZE1 and SHA2561. This relies on no URL in the table containing a "#".
    for (std::size_t at; (at = lines.find('#')) != std::string::npos;)
      lines.replace(at, 1, std::to_string(n + 1));
    old += lines;
    ++n;
  }
  WriteFile(work_ / "old.ini", old);

  const auto r = Publish(
      {"--version", "2.0", "--base-url", kBase, "--previous", "old.ini", "-o", list_, "rel"},
      work_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.name);
  // std::string compares its characters as unsigned bytes, so the names that begin with 0xE4 come
  // after the ASCII ones, as they do in the list.
  std::ranges::sort(names);
  std::vector<std::string> uploads;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Looks the case up by name again, since the sorted names no longer run parallel to the table.
    // The search cannot fail, as the names come from the same table.
    const Case& c = *std::ranges::find(cases, names[i], &Case::name);
    SCOPED_TRACE(c.name);
    const std::string url = Value(list_, "UPDATEFILE", "FILE" + std::to_string(i + 1));
    EXPECT_EQ(url, (c.kept ? before : kBase) + c.name);
    EXPECT_EQ(Value(list_, "UPDATEFILE", "SHA256" + std::to_string(i + 1)),
              test_support::Sha256Hex(c.content));
    if (!c.kept) uploads.push_back(c.name);
  }
  EXPECT_EQ(Value(list_, "UPDATEFILE", "FILE" + std::to_string(names.size() + 1)), "");
  // The order is compared too: the files to upload are named in the order of the list.
  EXPECT_EQ(FilesToUpload(r.err), uploads) << r.err;
  // Three of the eleven files keep their URL, so this looks for "8 of 11 files changed since 1.0".
  // The 1.0 is the VERSION of the previous list.
  EXPECT_NE(r.err.find(std::to_string(uploads.size()) + " of " + std::to_string(names.size()) +
                       " files changed since 1.0"),
            std::string::npos)
      << r.err;
}

TEST_F(PublishTest, ANextReleaseThatChangesNothingSaysSo) {
  Add("a", "same");
  // The old entry uses the same base as the new run, so FILE1 would read the same whether it was
  // kept or made anew. What tells the two apart is the message and the empty list of uploads.
  WriteFile(work_ / "old.ini", "[INFO]\nVERSION=1.0\n[UPDATEFILE]\nFILE1=" + kBase +
                                   "a\nSIZE1=4\nSHA2561=" + test_support::Sha256Hex("same") + "\n");
  const auto r = Publish(
      {"--version", "2.1", "--base-url", kBase, "--previous", "old.ini", "-o", list_, "rel"},
      work_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Value(list_, "UPDATEFILE", "FILE1"), kBase + "a");
  EXPECT_TRUE(FilesToUpload(r.err).empty()) << r.err;
  EXPECT_NE(r.err.find("no file changed since 1.0"), std::string::npos) << r.err;
}

// Installations refuse a list published before the one they took; one of the same second would
// pass unseen both ways. A publish right after the previous one waits for the clock instead.
TEST_F(PublishTest, APublishRightAfterThePreviousOneWaitsForTheClockToPassIt) {
  Add("a");
  const struct {
    const char* name;
    int ahead;  // seconds the previous PUBLISHED lies ahead of the clock
    bool byTheTool;
  } cases[] = {
      {"the tool's own list of a moment ago", 0, true},
      {"a list of this second", 0, false},
      {"a list of the next second", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Early in a second, so that the previous list is still of this second when the tool runs.
    using namespace std::chrono;
    // The remainder is how far the current second has advanced. Past 300 ms the loop sleeps in
    // short steps until the next second begins, which leaves the run at least about 700 ms before
    // the second ends.
    while (system_clock::now().time_since_epoch() % seconds(1) > milliseconds(300))
      std::this_thread::sleep_for(milliseconds(10));
    if (c.byTheTool) {
      ASSERT_EQ(
          Publish({"--version", "1.0", "--base-url", kBase, "-o", "old.ini", "rel"}, work_.path())
              .exitCode,
          0);
    } else {
      WriteFile(work_ / "old.ini",
                "[INFO]\nVERSION=1.0\nPUBLISHED=" + FormatListDate(Now() + c.ahead) + "\n");
    }
    const auto previous = ParseListDate(Value(work_ / "old.ini", "INFO", "PUBLISHED"));
    ASSERT_TRUE(previous);
    const auto r = Publish(
        {"--version", "2.0", "--base-url", kBase, "--previous", "old.ini", "-o", list_, "rel"},
        work_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto published = ParseListDate(Value(list_, "INFO", "PUBLISHED"));
    ASSERT_TRUE(published);
    // Strictly later than the previous date, yet not ahead of the clock. The second check rules
    // out a tool that just writes the previous date plus one second without waiting for it.
    EXPECT_GT(*published, *previous);
    EXPECT_LE(*published, Now());
  }
}

// With --published, the same release gives the same list, byte for byte: what a second build
// (or the Windows tool) can be checked against.
TEST_F(PublishTest, APublishedDateGivesTheSameListByteForByte) {
  Add("a", "1");
  Add("\xE4\xBD\xBF\xE7\x94\xA8\xE8\xAF\xB4\xE6\x98\x8E.txt", "2");
  const std::int64_t date = Now() - 3600;  // an hour ago: EXPIRES still ahead
  const std::vector<std::string> args = {
      "--version",          "2.0",       "--base-url", kBase, "--published",
      FormatListDate(date), "--expires", "7"};
  // Copies the common arguments each time and puts the directory last, so the three runs differ
  // only in where the list goes.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = args;
    all.insert(all.end(), extra.begin(), extra.end());
    all.push_back("rel");
    return all;
  };
  const auto first = Publish(with({"-o", "first.ini"}), work_.path());
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // Longer than a full second, so the two runs are certain to fall into different ones. A date
  // still taken from the clock would then make the files differ.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // another second of the clock
  const auto second = Publish(with({"-o", "second.ini"}), work_.path());
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const auto toOut = Publish(with({}), work_.path());
  ASSERT_EQ(toOut.exitCode, 0) << toOut.err;
  EXPECT_EQ(ReadFile(work_ / "first.ini"), ReadFile(work_ / "second.ini"));
  EXPECT_EQ(ReadFile(work_ / "first.ini"), toOut.out);
  EXPECT_EQ(Value(work_ / "first.ini", "INFO", "PUBLISHED"), FormatListDate(date));
  // The seven days count from the date given and not from the time of the run; otherwise EXPIRES
  // would be about an hour later and would change from run to run.
  EXPECT_EQ(Value(work_ / "first.ini", "INFO", "EXPIRES"), FormatListDate(date + 7 * 86400));
}

TEST_F(PublishTest, ABadCommandLineSaysWhyInOneLine) {
  const std::vector<std::vector<std::string>> cases = {
      {"--sign"},
      {"--version"},
      {"--version", "2", "--base-url", kBase},
      {"--version", "2", "--base-url", "ftp://h/", "rel"},
      {"--version", "2", "--base-url", kBase, "--expires", "7d", "rel"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    const auto r = Publish(args, work_.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // One break in total and, by the check below, that one at the very end: the message is a
    // single complete line, with no usage text after it.
    EXPECT_EQ(std::ranges::count(r.err, '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("updater-publish: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with("; see updater-publish --help\n")) << r.err;
  }
}

TEST_F(PublishTest, HelpNamesEveryOption) {
  const auto r = Publish({"--help"}, work_.path());
  // Help that was asked for is a success and goes to standard output, while the hint after a wrong
  // command line goes to standard error.
  EXPECT_EQ(r.exitCode, 0);
  for (const char* option : {"--version", "--base-url", "--previous", "--config", "-o", "--expires",
                             "--public-key", "--product", "--published", "--patch-from"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
