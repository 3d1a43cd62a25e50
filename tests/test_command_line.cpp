// The command line a host application uses: modes, their combinations, and bad usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace {

// Checks the command line parser by calling ParseCommandLine directly, without starting the
// program. An empty Error means the arguments were accepted, and any other text means they were
// refused. Accepted lines are compared field by field through this struct, whose defaults let a
// case name just what differs from a plain mode. Refused lines are lists of arguments for which
// some error is enough, whatever its wording.
struct ParseCase {
  std::vector<std::string> args;
  TRunMode mode;
  bool yes = false;
  // 0 stands for no --wait, which is unambiguous because "--wait 0" is refused below.
  int64_t waitPid = 0;
  std::vector<std::string> relaunch = {};
};

TEST(CommandLineTest, ReadsEachModeAndItsOptions) {
  // Options may come in any order up to "--"; from there on all words belong to the relaunch
  // command, even a second "--".
  const ParseCase cases[] = {
      {{}, TRunMode::Window},
      {{"--check"}, TRunMode::Check},
      {{"--start"}, TRunMode::Start},
      {{"--quiet"}, TRunMode::Quiet},
      {{"--quiet", "--yes"}, TRunMode::Quiet, true},
      {{"--yes", "--quiet"}, TRunMode::Quiet, true},
      {{"--help"}, TRunMode::Help},
      {{"-h"}, TRunMode::Help},
      {{"--version"}, TRunMode::Version},
      {{"--start", "--wait", "4242"}, TRunMode::Start, false, 4242},
      {{"--quiet", "--relaunch", "--", "/opt/app/run", "--fresh", "--"},
       TRunMode::Quiet,
       false,
       0,
       {"/opt/app/run", "--fresh", "--"}},
      {{"--wait", "7", "--start", "--relaunch", "--", "app"}, TRunMode::Start, false, 7, {"app"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const TCommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.Error, "");
    EXPECT_EQ(cl.Mode, c.mode);
    EXPECT_EQ(cl.Yes, c.yes);
    EXPECT_EQ(cl.WaitPid, c.waitPid);
    EXPECT_EQ(cl.Relaunch, c.relaunch);
  }
}

TEST(CommandLineTest, RefusesUnknownArgumentsAndWrongCombinations) {
  // Modes exclude one another, and repeating one is refused as well. --yes goes with --quiet,
  // --wait and --relaunch with --quiet or --start. A process id must be a whole positive number,
  // so "12x" fails, and --relaunch needs both "--" and a command after it.
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"},
      {"check"},
      {"--check", "--quiet"},
      {"--start", "--quiet"},
      {"--check", "--check"},
      {"--yes"},
      {"--check", "--yes"},
      {"--start", "--yes"},
      {"--wait", "12"},
      {"--check", "--wait", "12"},
      {"--quiet", "--wait"},
      {"--quiet", "--wait", "abc"},
      {"--quiet", "--wait", "-5"},
      {"--quiet", "--wait", "0"},
      {"--quiet", "--wait", "12x"},
      {"--quiet", "--relaunch"},
      {"--quiet", "--relaunch", "--"},
      {"--check", "--relaunch", "--", "app"},
      {"--quiet", "--", "app"},
      {"--help", "--check"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_NE(ParseCommandLine(args).Error, "");
  }
}

TEST(CommandLineTest, UsageDocumentsEveryExitCode) {
  const std::string usage = Usage("updater");
  // Matched literally, spacing included, so realigning the usage text means changing these strings
  // too.
  for (const char* line : {"0   up to date", "1   failed", "2   update available", "3   updated",
                           "4   cancelled", "64  bad usage"})
    EXPECT_NE(usage.find(line), std::string::npos) << line;
}

}  // namespace

TEST(CommandLineTest, ReadsTheChannelAndJsonOptions) {
  const TCommandLine json = ParseCommandLine({"--check", "--json"});
  EXPECT_EQ(json.Error, "");
  EXPECT_EQ(json.Mode, TRunMode::Check);
  EXPECT_TRUE(json.Json);
  const TCommandLine channel = ParseCommandLine({"--channel", "beta"});
  EXPECT_EQ(channel.Error, "");
  EXPECT_EQ(channel.Mode, TRunMode::Channel);
  EXPECT_EQ(channel.Channel, "beta");
  // --json needs --check, and --channel stands alone with a single name. "--channel --check" is
  // refused too, so a following option is not accepted as the channel's name.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--json"},
                                             {"--quiet", "--json"},
                                             {"--channel"},
                                             {"--channel", "--check"},
                                             {"--channel", "beta", "--check"},
                                             {"--channel", "beta", "--channel", "stable"},
                                             {"--channel", "beta", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_NE(ParseCommandLine(args).Error, "");
  }
}
