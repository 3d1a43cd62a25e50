// Channels and staged rollouts through the engine, against the loopback server on this
// build's platform (Linux, and the Windows bindings under Wine): which list an installation
// reads, which it refuses, and when an unattended run takes a release that a click takes at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/ListDate.h"
#include "core/Rollout.h"
#include "core/StateFileName.h"
#include "engine/RolloutShare.h"
#include "support/MinisignSigner.h"
#include "support/RunFixture.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"

using test_support::kBadSignature;
using test_support::kNoNewVersion;
using test_support::kSuccess;
using test_support::MinisignSigner;
using test_support::PathExists;
using test_support::ReadFile;
using test_support::RunTest;
using test_support::Server;
using test_support::UpdateList;
using test_support::WriteFile;

namespace {

namespace fs = std::filesystem;

// Plays whole update runs against lists served with rollout and channel keys, then judges them by
// outcome, shown messages, recorded requests and files on disk. Serve builds a list from
// `published` and its arguments and keeps the text in listText, which ChannelTest's Sign signs; so
// `published` is set before Serve, and Sign comes after it. Share fixes the installation's draw
// before a run, and Unattended starts a new run and returns its outcome. What one run passes to
// the next lies in the app folder: Config.ini, the settings file and the state file.
constexpr std::int64_t kHour = 3600;

// Whole seconds since the Unix epoch, by the system clock. Publishing dates are made by
// subtracting from it, so Now() - 30 * kHour is a list published 30 hours ago.
std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class StagedRolloutTest : public RunTest {
 protected:
  void SetUp() override {
    // The override hides the base's SetUp, so it has to be called by hand, and before the first
    // use of `app`.
    RunTest::SetUp();
    WriteFile(app / "a.txt", "old a");
  }
  // The list of 2.0 at `path`, naming a.txt, with `info` in [INFO].
  void Serve(const std::string& path, const std::string& info, const std::string& version = "2.0") {
    Server().file("/rel/a.txt", "new a");
    UpdateList list(version);
    list.Info("PUBLISHED", FormatListDate(published));
    // Splits `info` into lines; an empty one gives no keys. With
    // "ROLLOUTHOURS=72\nROLLOUTPERCENT=30", the first pass finds the break at 15 and goes on at
    // 16; the second finds none, and substr cuts the oversized length at the end of the text.
    for (std::size_t at = 0; at < info.size();) {
      const std::size_t end = info.find('\n', at);
      const std::string line = info.substr(at, end - at);
      list.Info(line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
      // Without the npos case, end + 1 would wrap to 0 and the loop would start over for ever.
      at = end == std::string::npos ? info.size() : end + 1;
    }
    listText = list.File(Server().url("/rel/a.txt")).Text();
    Server().file(path, listText);
  }
  // Writes the state file whole, so the run finds a share and need not draw one. Shares count
  // parts of kShareScale: 400000000 stands for 0.4, and kShareScale - 1 is the largest.
  void Share(std::uint32_t share) {
    WriteFile(app / kStateFileName, "SHARE=" + FormatShare(share) + "\n");
  }
  // A run as --check (checkOnly) or --quiet makes it.
  TRunOutcome Unattended(bool checkOnly) {
    // A new run each time, so nothing is carried over in memory. Both flags must be set before
    // Click, which starts the run.
    run = std::make_unique<TUpdateRun>(test_support::TestPlatform(), place, observer);
    run->SetUnattended(true);
    run->SetCheckOnly(checkOnly);
    Click();
    return run->Outcome();
  }

  std::int64_t published = Now() - kHour;
  std::string listText;
};

TEST_F(StagedRolloutTest, AnUnattendedCheckTakesTheReleaseOnlyOnceItsShareIsLetIn) {
  const struct {
    const char* name;
    std::string info;
    std::int64_t publishedAgo;
    std::uint32_t share;
    TRunOutcome outcome;
    TRolloutState state;
  } cases[] = {
      {"no rollout keys: as before", "", kHour, kShareScale - 1, TRunOutcome::UpdateAvailable,
       TRolloutState::None},
      {"share 0 of 10 %", "ROLLOUTPERCENT=10", kHour, 0, TRunOutcome::UpdateAvailable,
       TRolloutState::Reached},
      {"just below the line", "ROLLOUTPERCENT=10", kHour, 99999999, TRunOutcome::UpdateAvailable,
       TRolloutState::Reached},
      {"on the line", "ROLLOUTPERCENT=10", kHour, 100000000, TRunOutcome::UpToDate,
       TRolloutState::Waiting},
      {"just above the line", "ROLLOUTPERCENT=10", kHour, 100000001, TRunOutcome::UpToDate,
       TRolloutState::Waiting},
      {"1 - e of 100 %", "ROLLOUTPERCENT=100", kHour, kShareScale - 1, TRunOutcome::UpdateAvailable,
       TRolloutState::Reached},
      {"0.4 of 72 hours, 30 hours on", "ROLLOUTHOURS=72", 30 * kHour, 400000000,
       TRunOutcome::UpdateAvailable, TRolloutState::Reached},
      {"0.4 of 72 hours, 27 hours on", "ROLLOUTHOURS=72", 27 * kHour, 400000000,
       TRunOutcome::UpToDate, TRolloutState::Waiting},
      {"1 - e of 72 hours, 71 hours on", "ROLLOUTHOURS=72", 71 * kHour, kShareScale - 1,
       TRunOutcome::UpToDate, TRolloutState::Waiting},
      {"both: the hours let it in, the percentage not", "ROLLOUTHOURS=72\nROLLOUTPERCENT=30",
       30 * kHour, 400000000, TRunOutcome::UpToDate, TRolloutState::Waiting},
      {"both let it in", "ROLLOUTHOURS=72\nROLLOUTPERCENT=50", 30 * kHour, 400000000,
       TRunOutcome::UpdateAvailable, TRolloutState::Reached},
      {"critical ends the wait", "ROLLOUTPERCENT=0\nCRITICAL=1", kHour, kShareScale - 1,
       TRunOutcome::UpdateAvailable, TRolloutState::Overridden},
      {"a minimum above the installed version ends it", "ROLLOUTPERCENT=0\nMINVERSION=1.5", kHour,
       kShareScale - 1, TRunOutcome::UpdateAvailable, TRolloutState::Overridden},
      {"a minimum the installation has does not", "ROLLOUTPERCENT=0\nMINVERSION=1.0", kHour, 0,
       TRunOutcome::UpToDate, TRolloutState::Waiting},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    WriteConfig("/list.ini", "1.0");
    // Taken afresh for each case. The closest hour cases lie more than an hour from their line, so
    // the time the test itself takes cannot tip them.
    published = Now() - c.publishedAgo;
    Serve("/list.ini", c.info);
    Share(c.share);
    EXPECT_EQ(Unattended(true), c.outcome);
    EXPECT_EQ(run->Rollout().state, c.state);
    EXPECT_EQ(ReadFile(app / "a.txt"), "old a");
    // Byte for byte as written: the run neither draws again nor adds a line of its own.
    EXPECT_EQ(ReadFile(app / kStateFileName), "SHARE=" + FormatShare(c.share) + "\n");
  }
}

TEST_F(StagedRolloutTest, AQuietRunThatWaitsFetchesNothingButTheList) {
  WriteConfig("/list.ini", "1.0");
  Serve("/list.ini", "ROLLOUTPERCENT=5");
  Share(500000000);
  EXPECT_EQ(Unattended(false), TRunOutcome::UpToDate);
  EXPECT_EQ(Messages(), std::vector<std::string>{kNoNewVersion});
  // The exact list of requests shows that not even a size query went out for /rel/a.txt.
  EXPECT_EQ(Server().requestLines(), (std::vector<std::string>{"HEAD /list.ini", "GET /list.ini"}));
  EXPECT_EQ(ReadFile(app / "a.txt"), "old a");
  // Raised past the share, the same installation takes it.
  StartClean();
  // 51 % puts the line at 510000000, above the share of 500000000. The share is not written again,
  // so this also needs the first run to have left it in place; a new draw would pass only about
  // half the time.
  Serve("/list.ini", "ROLLOUTPERCENT=51");
  EXPECT_EQ(Unattended(false), TRunOutcome::Updated);
  EXPECT_EQ(ReadFile(app / "a.txt"), "new a");
}

// 0 % would hold back every share, so Updated shows that the rollout is not applied to a click.
// The missing state file shows that no share was drawn either.
TEST_F(StagedRolloutTest, AClickTakesTheReleaseAtOnceAndDrawsNoShare) {
  WriteConfig("/list.ini", "1.0");
  Serve("/list.ini", "ROLLOUTHOURS=72\nROLLOUTPERCENT=0");
  Click();
  EXPECT_EQ(run->Outcome(), TRunOutcome::Updated);
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_EQ(ReadFile(app / "a.txt"), "new a");
  EXPECT_FALSE(PathExists(app / kStateFileName));
}

TEST_F(StagedRolloutTest, TheShareIsDrawnOnceAndKept) {
  WriteConfig("/list.ini", "1.0");
  // At 0 % even share 0 waits, so the outcome is the same whatever number is drawn.
  Serve("/list.ini", "ROLLOUTPERCENT=0");
  ASSERT_FALSE(PathExists(app / kStateFileName));
  EXPECT_EQ(Unattended(true), TRunOutcome::UpToDate);
  const std::string state = ReadFile(app / kStateFileName);
  ASSERT_TRUE(state.starts_with("SHARE=0.")) << state;
  const std::uint32_t share = *run->Rollout().share;
  EXPECT_EQ(state, "SHARE=" + FormatShare(share) + "\n");
  // Each pass makes a new run, so an equal share can only have come from the state file.
  for (int again = 0; again < 3; ++again) {
    EXPECT_EQ(Unattended(true), TRunOutcome::UpToDate);
    EXPECT_EQ(run->Rollout().share, share);
  }
  EXPECT_EQ(ReadFile(app / kStateFileName), state);
}

// Each tenth expects 1000 of the 10000 draws, with a standard deviation of 30 (the root of 10000 *
// 0.1 * 0.9). The margin of 150 is five deviations, so an even source fails by chance only a few
// times in a million runs.
TEST_F(StagedRolloutTest, SharesFromTheSystemsSourceSpreadEvenly) {
  TRunPlatform platform = test_support::TestPlatform();
  ASSERT_NE(platform.random, nullptr);
  constexpr int kDraws = 10000;
  int tenths[10] = {};
  // Dividing by a tenth of the scale gives the index: 400000000 falls in tenths[4], and the
  // largest share, kShareScale - 1, in tenths[9]. The array relies on shares staying below
  // kShareScale.
  for (int i = 0; i < kDraws; ++i) ++tenths[DrawShare(*platform.random) / (kShareScale / 10)];
  for (int t = 0; t < 10; ++t) {
    SCOPED_TRACE(t);
    EXPECT_GE(tenths[t], kDraws / 10 - 150);  // 10 % ± 1.5 %
    EXPECT_LE(tenths[t], kDraws / 10 + 150);
  }
}

class ChannelTest : public StagedRolloutTest {
 protected:
  // Writes a Config.ini with a stable and a beta address, and PUBLICKEY only when a key is given.
  // An empty channel writes no settings file but does not remove one either, so a caller that
  // repeats must delete it first.
  void Channels(const std::string& channel, const std::string& publicKey = {}) {
    WriteFile(app / "Config.ini",
              "[UPDATE]\nLISTADDRESS=" + Server().url("/stable/list.ini") + "\n" +
                  (publicKey.empty() ? "" : "PUBLICKEY=" + publicKey + "\n") +
                  "[CHANNELS]\nbeta=" + Server().url("/beta/list.ini") + "\n[INFO]\nVERSION=1.0\n");
    if (!channel.empty()) WriteFile(app / kSettingsFileName, "[UPDATE]\nCHANNEL=" + channel + "\n");
  }
  // Signs the text Serve stored last, so it must follow the Serve of the same path.
  void Sign(const std::string& path) {
    Server().file(path + ".minisig", signer.Sign(listText, true).Text());
  }
  MinisignSigner signer;
};

// The list's CHANNEL must fit the installation's choice, and a valid signature does not make up
// for a mismatch: a signed beta list fails on stable, and a signed list without CHANNEL fails on
// beta.
TEST_F(ChannelTest, AnInstallationReadsItsChannelsListAndRefusesAnothers) {
  const struct {
    const char* name;
    std::string channel;  // Updater.ini's; empty for none
    std::string listPath;
    std::string listInfo;
    bool sign;
    TRunOutcome outcome;
  } cases[] = {
      {"no choice: stable's LISTADDRESS", "", "/stable/list.ini", "", false,
       TRunOutcome::UpdateAvailable},
      {"beta: [CHANNELS] beta", "beta", "/beta/list.ini", "CHANNEL=beta", false,
       TRunOutcome::UpdateAvailable},
      {"beta, signed", "beta", "/beta/list.ini", "CHANNEL=beta", true,
       TRunOutcome::UpdateAvailable},
      {"stable, a signed beta list", "", "/stable/list.ini", "CHANNEL=beta", true,
       TRunOutcome::Failed},
      {"beta, a signed list naming no channel", "beta", "/beta/list.ini", "", true,
       TRunOutcome::Failed},
      {"beta, an unsigned stable list", "beta", "/beta/list.ini", "CHANNEL=stable", false,
       TRunOutcome::Failed},
      {"a channel Config.ini gives no address", "nightly", "/beta/list.ini", "", false,
       TRunOutcome::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    // Both files would outlast the previous case: an old choice would redirect the "no choice"
    // cases, and old state could affect how a list is judged. Removing a file that is not there is
    // no error.
    fs::remove(app / kSettingsFileName);
    fs::remove(app / kStateFileName);
    Channels(c.channel, c.sign ? signer.PublicKeyLine() : "");
    Serve(c.listPath, c.listInfo);
    if (c.sign) Sign(c.listPath);
    EXPECT_EQ(Unattended(true), c.outcome);
    // "nightly" has no address, so nothing is fetched. The other refused lists are fetched once,
    // since the refusal depends on their content.
    EXPECT_EQ(Server().count("GET", c.listPath), c.channel == "nightly" ? 0 : 1);
    const bool refused = c.outcome == TRunOutcome::Failed;
    EXPECT_EQ(PathExists(app / "list.ini"), !refused);  // a refused list is not kept
    if (refused && c.sign) {
      // The signature itself is valid here; a signed list of the wrong channel is reported with
      // the same message as a bad signature.
      EXPECT_EQ(Messages(), std::vector<std::string>{kBadSignature});
    }
  }
}

TEST_F(ChannelTest, TheChoiceOutlivesAReleaseThatReplacesConfigIni) {
  Channels("beta");
  // The new Config.ini moves beta to /beta2, so the next run's requests tell whether it joined the
  // new address to the old choice.
  const std::string newConfig = "[UPDATE]\nLISTADDRESS=" + Server().url("/stable/list.ini") +
                                "\n[CHANNELS]\nbeta=" + Server().url("/beta2/list.ini") +
                                "\n[INFO]\nVERSION=2.0\n";
  Server().file("/rel/Config.ini", newConfig);
  Server().file("/rel/a.txt", "new a");
  Server().file("/beta/list.ini", UpdateList("2.0")
                                      .Info("CHANNEL", "beta")
                                      .File(Server().url("/rel/a.txt"))
                                      .File(Server().url("/rel/Config.ini"))
                                      .Text());
  Click();
  ASSERT_EQ(run->Outcome(), TRunOutcome::Updated);
  EXPECT_EQ(ReadFile(app / "Config.ini"), newConfig);
  EXPECT_EQ(ReadFile(app / kSettingsFileName), "[UPDATE]\nCHANNEL=beta\n");
  StartClean();
  // The new Config.ini says 2.0, so the list must offer 2.1 for an update to be found.
  Serve("/beta2/list.ini", "CHANNEL=beta", "2.1");
  EXPECT_EQ(Unattended(true), TRunOutcome::UpdateAvailable);
  EXPECT_EQ(Server().requestLines(),
            (std::vector<std::string>{"HEAD /beta2/list.ini", "GET /beta2/list.ini"}));
}

TEST_F(ChannelTest, BackToStableNeverTakesAnOlderVersionNorRefusesStablesOlderList) {
  Channels("beta", signer.PublicKeyLine());
  // Channels writes version 1.0, so it is replaced afterwards; 11 is the length of "VERSION=1.0".
  WriteFile(app / "Config.ini",
            ReadFile(app / "Config.ini")
                .replace(ReadFile(app / "Config.ini").find("VERSION=1.0"), 11, "VERSION=2.0-beta"));
  published = Now() - kHour;
  Serve("/beta/list.ini", "CHANNEL=beta", "2.0-beta");
  Sign("/beta/list.ini");
  EXPECT_EQ(Unattended(true), TRunOutcome::UpToDate);  // beta's newest is installed
  // Stable's list is older than beta's: it is judged against stable's own newest, and its
  // version is older than the installed one.
  StartClean();
  WriteFile(app / kSettingsFileName, "[UPDATE]\nCHANNEL=stable\n");
  // An hour older than the beta list just accepted. If the two channels shared one newest date,
  // this list would be refused as outdated.
  published = Now() - 2 * kHour;
  Serve("/stable/list.ini", "", "1.9");
  Sign("/stable/list.ini");
  EXPECT_EQ(Unattended(true), TRunOutcome::UpToDate);
  // kNoNewVersion, not kBadSignature: the list was accepted, and 1.9 is simply no newer than
  // 2.0-beta.
  EXPECT_EQ(Messages(), std::vector<std::string>{kNoNewVersion});
  EXPECT_EQ(ReadFile(app / "a.txt"), "old a");
  const std::string state = ReadFile(app / kStateFileName);
  // Each channel keeps its own date: beta's key carries the channel name, stable's is plain. The
  // "\n" ties the plain key to the start of a line.
  EXPECT_NE(state.find("PUBLISHED.beta="), std::string::npos) << state;
  EXPECT_NE(state.find("\nPUBLISHED="), std::string::npos) << state;
}

}  // namespace
