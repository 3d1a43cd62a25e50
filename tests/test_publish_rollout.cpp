// updater-publish writes who takes a release and when, and --raise-rollout republishes a list
// further rolled out, every other byte as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "core/ListDate.h"
#include "support/PublishTool.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace {

namespace fs = std::filesystem;
using test_support::Publish;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// Runs the publish tool on a two-file release in a temporary directory and checks its exit code,
// its error text and the list it produces. The tests of a plain publish build their command line
// with Args, while those that raise a rollout write an old list themselves and pass their own
// arguments. Lists are read back as text, from list_ or from standard output, and their [INFO]
// keys are looked up through Info. GoogleTest builds a new fixture for each test, so the refusal
// tests can take the presence of list_ as proof that the tool wrote it.
const std::string kBase = "https://cdn.example.com/app/2.0/";

class PublishRolloutTest : public testing::Test {
 protected:
  PublishRolloutTest() {
    fs::create_directory(rel_);
    WriteFile(rel_ + "/a.dll", "a");
    WriteFile(rel_ + "/Config.ini", "[INFO]\nVERSION=2.0\n");
  }
  std::string Info(const std::string& list, const std::string& key) {
    // The marker keeps a missing key apart from one present with an empty value, which a plain
    // empty string would not.
    return FindIniValue(list, "INFO", key).value_or("<absent>");
  }
  std::vector<std::string> Args(std::vector<std::string> extra) {
    std::vector<std::string> args{"--version", "2.0", "--base-url", kBase, "-o", list_};
    args.insert(args.end(), extra.begin(), extra.end());
    // The release directory is positional and goes last, after the value of any option in extra.
    args.push_back(rel_);
    return args;
  }

  // Must stay the first member: members are initialised in declaration order, and both paths below
  // are built from it.
  TempDir work_;
  const std::string rel_ = work_ / "rel";
  const std::string list_ = work_ / "list.ini";
};

TEST_F(PublishRolloutTest, EachOptionWritesItsKeyIntoInfo) {
  const auto r = Publish(Args({"--channel", "beta", "--rollout-hours", "72", "--rollout-percent",
                               "10", "--critical", "--min-version", "1.5"}),
                         work_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string list = ReadFile(list_);
  EXPECT_EQ(Info(list, "CHANNEL"), "beta");
  EXPECT_EQ(Info(list, "ROLLOUTHOURS"), "72");
  EXPECT_EQ(Info(list, "ROLLOUTPERCENT"), "10");
  EXPECT_EQ(Info(list, "CRITICAL"), "1");
  EXPECT_EQ(Info(list, "MINVERSION"), "1.5");
  // Depends on the order in which the tool numbers files: a.dll is in the release too.
  EXPECT_EQ(FindIniValue(list, "UPDATEFILE", "FILE1"), kBase + "Config.ini");
  // Without them, the list is the one the tool always wrote.
  ASSERT_EQ(Publish(Args({}), work_.path()).exitCode, 0);
  // This run wrote over the list of the first one, so a key carried over from there would show
  // here.
  for (const char* key : {"CHANNEL", "ROLLOUTHOURS", "ROLLOUTPERCENT", "CRITICAL", "MINVERSION"})
    EXPECT_EQ(Info(ReadFile(list_), key), "<absent>") << key;
}

TEST_F(PublishRolloutTest, UnusableValuesAreRefusedAndNothingIsWritten) {
  const struct {
    std::vector<std::string> args;
    // Most messages quote the option with its value, so a refusal for some other reason does not
    // pass.
    std::string message;
  } cases[] = {
      {{"--rollout-percent", "101"}, "--rollout-percent \"101\""},
      {{"--rollout-percent", "5.5"}, "--rollout-percent \"5.5\""},
      {{"--rollout-hours", "-1"}, "--rollout-hours \"-1\""},
      {{"--rollout-hours", "87601"}, "--rollout-hours \"87601\""},
      {{"--channel", "be ta"}, "--channel \"be ta\""},
      {{"--channel", "a", "--channel", "b"}, "given twice"},
      {{"--min-version", " 1.5"}, "--min-version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = Publish(Args(c.args), work_.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(list_));
  }
}

TEST_F(PublishRolloutTest, RaisingARolloutChangesOnlyThePercentageAndTheDates) {
  const std::string old = work_ / "old.ini";
  // An hour in the past, so the new PUBLISHED is strictly later without the test having to wait.
  const std::int64_t published = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count() -
                                 3600;
  // The CRLF line ends, the comment and the second section are there for the byte comparison
  // below: a list parsed and written afresh would likely lose some of them.
  const std::string text = "[INFO]\r\nVERSION=2.0\r\nPUBLISHED=" + FormatListDate(published) +
                           "\r\nEXPIRES=" + FormatListDate(published + 86400) +
                           "\r\nROLLOUTPERCENT=10\r\n; a comment\r\n"
                           "[UPDATEFILE]\r\nFILE1=" +
                           kBase + "a.dll\r\n";
  WriteFile(old, text);
  const auto r = Publish({"--raise-rollout", "50", old, "-o", list_}, work_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string raised = ReadFile(list_);
  EXPECT_EQ(Info(raised, "ROLLOUTPERCENT"), "50");
  const auto now = ParseListDate(Info(raised, "PUBLISHED"));
  ASSERT_TRUE(now);
  EXPECT_GT(*now, published);
  // The list keeps its lifetime, not its end: published at T and expiring at T+86400, then raised
  // at T+3600, it expires at T+90000.
  EXPECT_EQ(Info(raised, "EXPIRES"), FormatListDate(*now + 86400));
  std::string expected = text;
  // The new dates come from the tool's own output, as the test cannot know the second it ran in.
  // The first pair spells out its type because its literals would otherwise deduce as const char*,
  // and a braced list needs one element type.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"ROLLOUTPERCENT=10", "ROLLOUTPERCENT=50"},
        std::pair{"PUBLISHED=" + FormatListDate(published), "PUBLISHED=" + FormatListDate(*now)},
        std::pair{"EXPIRES=" + FormatListDate(published + 86400),
                  "EXPIRES=" + FormatListDate(*now + 86400)}})
    expected.replace(expected.find(from), from.size(), to);
  EXPECT_EQ(raised, expected);
  EXPECT_EQ(ReadFile(old), text);  // the old list stays as it was

  // A list without the key gets it; standard output when no -o.
  WriteFile(old, "[INFO]\nVERSION=2.0\n[UPDATEFILE]\nFILE1=" + kBase + "a.dll\n");
  const auto out = Publish({"--raise-rollout", "5", old}, work_.path());
  ASSERT_EQ(out.exitCode, 0) << out.err;
  EXPECT_EQ(Info(out.out, "ROLLOUTPERCENT"), "5");
  // The rewritten old list has no PUBLISHED either, so the date is added here, not replaced.
  EXPECT_TRUE(ParseListDate(Info(out.out, "PUBLISHED")));
}

TEST_F(PublishRolloutTest, RaisingARolloutRefusesWhatIsNoList) {
  const std::string old = work_ / "old.ini";
  // Readable, but without [INFO]. The cases with bad arguments use it too, so their complaint must
  // appear even though the list itself is unusable.
  WriteFile(old, "[UPDATE]\nLISTADDRESS=x\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--raise-rollout", "50", old, "-o", list_}, "no [INFO] VERSION"},
      {{"--raise-rollout", "500", old, "-o", list_}, "--raise-rollout \"500\""},
      {{"--raise-rollout", "50"}, "needs a value"},
      {{"--raise-rollout", "50", old, "--version", "2.0"}, "takes no release"},
      {{"--raise-rollout", "50", old, rel_}, "takes no release"},
      {{"--raise-rollout", "50", work_ / "missing.ini", "-o", list_}, "missing.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = Publish(c.args, work_.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(list_));
  }
}

}  // namespace
