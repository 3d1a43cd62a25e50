// What the built program answers a host: --check's lines while a rollout holds it back,
// --check --json read by a real JSON parser, and --channel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/ListDate.h"
#include "core/StateFileName.h"
#include "support/ProgramFixture.h"
#include "support/RunProgram.h"
#include "support/Sha256Hex.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/UpdateList.h"

namespace {

namespace fs = std::filesystem;
using test_support::NowSeconds;
using test_support::ProgramResult;
using test_support::ReadFile;
using test_support::RunProgram;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::TempDir;
using test_support::UpdateList;
using test_support::WriteFile;
using ::testing::HasSubstr;

// Runs the built program in a prepared application directory and compares its exit code, its
// standard output and the settings it leaves with exact expected values. The check tests serve an
// update list from the test server, write the state or settings file, and then start the program.
// Serve adds the same three files to each list it is given, and Parsed turns the JSON answer into
// a map read by key. The share in the state file and the list's publication time together decide
// where a staged rollout stands, so both are set before the run.
constexpr std::int64_t kHour = 3600;

class CheckAnswerTest : public test_support::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    WriteFile(app / "a.txt", "old a");
    WriteFile(app / "b.txt", "same b");
    // Gives beta its own list address. Stable has no entry here and uses the main /list.ini, as
    // the last test expects.
    WriteConfig("1.0", "[CHANNELS]\nbeta=" + Server().url("/beta/list.ini") + "\n");
  }
  // 2.0 with a.txt (new, 5 bytes), b.txt (as installed, 6 bytes) and c.txt (no size listed).
  void Serve(const std::string& path, UpdateList list) {
    list.File(Server().url("/a.txt")).Key("SIZE", "5").Key("SHA256", Sha256Hex("new a"));
    list.File(Server().url("/b.txt")).Key("SIZE", "6").Key("SHA256", Sha256Hex("same b"));
    list.File(Server().url("/c.txt"));
    Server().file(path, list.Text());
  }
  // The fields of the JSON object on `out`, each as Python's json module writes it again.
  std::map<std::string, std::string> Parsed(const std::string& out) {
    WriteFile(scratch / "answer.json", out);
    // The script insists on exactly one newline, at the end, then prints one key=value line per
    // top-level field. json.dumps escapes line breaks inside strings, so a value cannot spill onto
    // a second line, and sort_keys puts nested objects in a fixed order that can be compared as
    // text.
    const ProgramResult py = RunProgram(
        {"/usr/bin/python3", "-c",
         "import json,sys\n"
         "text=open(sys.argv[1],encoding='utf-8').read()\n"
         "assert text.endswith('\\n') and text.count('\\n')==1, 'one line'\n"
         "d=json.loads(text)\n"
         "for k in sorted(d): print(k+'='+json.dumps(d[k],sort_keys=True,ensure_ascii=False))\n",
         scratch / "answer.json"},
        scratch.path());
    // ASSERT_EQ would not compile here: it returns without a value, and this function returns a
    // map.
    EXPECT_EQ(py.exitCode, 0) << py.err << out;
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    // Relies on print ending each line with a newline. The split is at the first '=', so a value
    // may contain more of them. String values keep their JSON quotes, which is why the expected
    // texts below contain escaped quotes.
    while (at < py.out.size()) {
      const std::size_t end = py.out.find('\n', at);
      const std::string line = py.out.substr(at, end - at);
      fields[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
      at = end + 1;
    }
    return fields;
  }

  TempDir scratch;
};

TEST_F(CheckAnswerTest, ACheckHeldBackByTheRolloutSaysWhenOnItsSecondLine) {
  // Taken once, so that the list and the expected dates agree to the second. One hour is less than
  // the five that the hours cases wait for, so they are still held back during the run.
  const std::int64_t published = NowSeconds() - kHour;
  // A share gets in when it is below the percentage: 0.499999999 passes at 50, but 0.5 needs 51,
  // and 0.363 needs 37, the first whole percent above 36.3. The wait in hours is the share times
  // ROLLOUTHOURS, here 0.5 * 10 = 5 after publication. CRITICAL=1 gets through even at 0 percent.
  const struct {
    const char* name;
    std::string info;
    std::string share;
    int code;
    std::string out;
  } cases[] = {
      {"not staged", "", "0.999999999", 2, "update available: 2.0\n"},
      {"let in", "ROLLOUTPERCENT=50", "0.499999999", 2, "update available: 2.0\n"},
      {"the percentage holds it", "ROLLOUTPERCENT=10", "0.363000000", 0,
       "up to date\nrollout: 2.0 reaches this installation once ROLLOUTPERCENT is 37 or more\n"},
      {"the hours hold it", "ROLLOUTHOURS=10", "0.500000000", 0,
       "up to date\nrollout: 2.0 reaches this installation at " +
           FormatListDate(published + 5 * kHour) + "\n"},
      {"both hold it", "ROLLOUTHOURS=10\nROLLOUTPERCENT=0", "0.500000000", 0,
       "up to date\nrollout: 2.0 reaches this installation at " +
           FormatListDate(published + 5 * kHour) + " once ROLLOUTPERCENT is 51 or more\n"},
      {"critical", "ROLLOUTPERCENT=0\nCRITICAL=1", "0.5", 2, "update available: 2.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateList list("2.0");
    list.Info("PUBLISHED", FormatListDate(published));
    // Splits the case's lines into Info calls; an empty text adds none. For
    // "ROLLOUTHOURS=10\nROLLOUTPERCENT=0", 32 characters long, the first line ends at 15 and the
    // second starts at 16. No newline follows it, so min gives 32, and `at` becomes 33 and ends
    // the loop.
    for (std::size_t at = 0; at < c.info.size();) {
      const std::size_t end = std::min(c.info.find('\n', at), c.info.size());
      const std::string line = c.info.substr(at, end - at);
      list.Info(line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
      at = end + 1;
    }
    Serve("/list.ini", list);
    WriteFile(app / kStateFileName, "SHARE=" + c.share + "\n");
    const ProgramResult r = Run({"--check"});
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(CheckAnswerTest, JsonAnswersParseAndSayEverythingAHostShows) {
  const std::int64_t published = NowSeconds() - kHour;
  Serve("/list.ini", std::move(UpdateList("2.0")
                                   .Info("PUBLISHED", FormatListDate(published))
                                   .Info("ROLLOUTHOURS", "10")
                                   .Info("ROLLOUTPERCENT", "80")
                                   .Info("MINVERSION", "0.9 \"beta\"\\")
                                   .Info("NOTES", "http://notes.example/2.0.txt")));
  // A share of 0.5 is within the 80 percent but must wait 5 of the 10 hours, of which one has
  // passed. The answer is therefore waiting with exit code 0, although newer is true.
  WriteFile(app / kStateFileName, "SHARE=0.500000000\n");
  ProgramResult r = Run({"--check", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> json = Parsed(r.out);
  EXPECT_EQ(json["status"], "\"rollout-waiting\"");
  EXPECT_EQ(json["installed_version"], "\"1.0\"");
  EXPECT_EQ(json["version"], "\"2.0\"");
  EXPECT_EQ(json["newer"], "true");
  EXPECT_EQ(json["critical"], "false");
  EXPECT_EQ(json["min_version"], "\"0.9 \\\"beta\\\"\\\\\"");
  EXPECT_EQ(json["channel"], "\"stable\"");
  // percent_needed is null because 80 percent already covers this share; only the hours still hold
  // it.
  EXPECT_EQ(json["rollout"], "{\"from\": \"" + FormatListDate(published + 5 * kHour) +
                                 "\", \"hours\": 10, \"percent\": 80, \"percent_needed\": null, "
                                 "\"share\": 0.5, \"state\": \"waiting\"}");
  EXPECT_EQ(json["download_bytes"], "5");  // a.txt; b.txt is installed, c.txt lists no size
  EXPECT_EQ(json["download_bytes_complete"], "false");
  EXPECT_EQ(json["notes"], "\"http://notes.example/2.0.txt\"");
  // Catches a field added without a test: the eleven keys read above are all there may be. A
  // missing one fails its own comparison, since operator[] yields an empty string for it.
  EXPECT_EQ(json.size(), 11u);

  // Up to date on beta: nothing to download, nothing staged.
  Server().file("/beta/list.ini", UpdateList("1.0").Info("CHANNEL", "beta").Text());
  // The 2.0 list is still served at /list.ini, so an up-to-date answer shows that the beta list
  // was the one read.
  WriteFile(app / kSettingsFileName, "[UPDATE]\nCHANNEL=beta\n");
  r = Run({"--check", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  json = Parsed(r.out);
  EXPECT_EQ(json["status"], "\"up-to-date\"");
  EXPECT_EQ(json["channel"], "\"beta\"");
  EXPECT_EQ(json["newer"], "false");
  // The state file still holds a share, but this list stages nothing, so the share is reported as
  // null too.
  EXPECT_EQ(json["rollout"],
            "{\"from\": null, \"hours\": null, \"percent\": null, "
            "\"percent_needed\": null, \"share\": null, \"state\": \"none\"}");
  EXPECT_EQ(json["download_bytes"], "0");
  EXPECT_EQ(json["notes"], "null");

  // No list: failed, and still one object.
  Server().reset();
  r = Run({"--check", "--json"});
  EXPECT_EQ(r.exitCode, 1);
  json = Parsed(r.out);
  EXPECT_EQ(json["status"], "\"failed\"");
  EXPECT_EQ(json["version"], "null");
}

TEST_F(CheckAnswerTest, ChannelChoosesAndKeepsEveryOtherSetting) {
  const std::string head = "; the administrator's\r\n[UPDATE]\r\n";
  const std::string own = head + "PROXY=none\r\n";
  WriteFile(app / kSettingsFileName, own);
  const std::string config = ReadFile(app / "Config.ini");
  // The cases run in order on one settings file, each starting from what the one before left. Beta
  // inserts its line directly below [UPDATE] with the file's CRLF endings, the three refused
  // commands leave that text as it is, and stable replaces the value in place. A well-formed name
  // without an address ends with 1, a malformed or absent one with 64.
  const struct {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string settings;
  } cases[] = {
      {"beta",
       {"--channel", "beta"},
       0,
       "channel beta: " + Server().url("/beta/list.ini") + "\n",
       head + "CHANNEL=beta\r\nPROXY=none\r\n"},
      {"a channel without an address",
       {"--channel", "nightly"},
       1,
       "",
       head + "CHANNEL=beta\r\nPROXY=none\r\n"},
      {"no name a channel can have",
       {"--channel", "be ta"},
       64,
       "",
       head + "CHANNEL=beta\r\nPROXY=none\r\n"},
      {"no name at all", {"--channel"}, 64, "", head + "CHANNEL=beta\r\nPROXY=none\r\n"},
      {"back to stable",
       {"--channel", "stable"},
       0,
       "channel stable: " + Server().url("/list.ini") + "\n",
       head + "CHANNEL=stable\r\nPROXY=none\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(ReadFile(app / kSettingsFileName), c.settings);
    // The choice belongs in the settings file; Config.ini must stay the same byte for byte.
    EXPECT_EQ(ReadFile(app / "Config.ini"), config);
  }
  EXPECT_FALSE(fs::exists(app / kSettingsWorkFileName));
  EXPECT_TRUE(Server().requests().empty());  // it asks the server nothing
}

}  // namespace
