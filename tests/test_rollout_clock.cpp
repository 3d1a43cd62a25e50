// A staged rollout as time passes, on the tests' own platform: the clock, not the wall, says
// when an installation's turn comes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/ListDate.h"
#include "core/Rollout.h"
#include "core/StateFileName.h"
#include "engine/UpdateRun.h"
#include "support/RecordingObserver.h"
#include "support/UpdateList.h"
#include "support/memory/MemoryPlatform.h"

using test_support::TMemoryPlatform;
using test_support::TRecordingObserver;
using test_support::UpdateList;

namespace {

const std::string kListUrl = "http://updates.example/app/list.ini";
constexpr std::int64_t kHour = 3600;

class RolloutClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    File("Config.ini") = "[UPDATE]\nLISTADDRESS=" + kListUrl + "\n[INFO]\nVERSION=1.0\n";
    memory.http.answers["http://updates.example/app/a.txt"] = {.body = "new a"};
  }
  std::string& File(const std::string& name) { return memory.files.files[place.dir + name]; }
  // `info` is a single KEY=VALUE, split at its first '='. The list is dated with `published`, the
  // clock's reading when the fixture was built, so windows are measured from the moment the test
  // starts.
  void Serve(const std::string& info) {
    memory.http.answers[kListUrl] = {
        .body = UpdateList("2.0")
                    .Info("PUBLISHED", FormatListDate(published))
                    .Info(info.substr(0, info.find('=')), info.substr(info.find('=') + 1))
                    .File("http://updates.example/app/a.txt")
                    .Text()};
  }
  // Each call builds a new run, so what passes from one check to the next is held by `memory` and
  // not by the run. The verdict is copied out because the run ends with this call.
  TRunOutcome Check(bool unattended = true) {
    TUpdateRun run(memory.Platform(), place, observer);
    run.SetCheckOnly(true);
    run.SetUnattended(unattended);
    if (run.Execute()) run.StopUpdate();
    verdict = run.Rollout();
    return run.Outcome();
  }

  TMemoryPlatform memory;
  const TRunPlace place = RunPlaceInDir("/nowhere/on/disk/app");
  TRecordingObserver observer;
  // Initialised from `memory`, so it must stay declared after it.
  const std::int64_t published = memory.clock.Now();
  TRolloutVerdict verdict;
};

TEST_F(RolloutClockTest, EachShareIsLetInWhenTheClockReachesItsHour) {
  // The turn is the share of the window in whole seconds, rounded down: 0.25 of 72 hours is 18
  // hours, and 0.999999999 of 259200 seconds is 259199. Rows must stay in rising order of turn,
  // because the clock is only moved forward.
  const struct {
    std::uint32_t share;
    std::int64_t turn;  // seconds after PUBLISHED
  } cases[] = {
      {0, 0},
      {250000000, 18 * kHour},
      {500000000, 36 * kHour},
      {kShareScale - 1, 72 * kHour - 1},
  };
  Serve("ROLLOUTHOURS=72");
  // Seconds the clock stands past `published`. For the second row it advances 64799, is checked
  // while still waiting, then advances 1 more to 64800.
  std::int64_t moved = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    File(kStateFileName) = "SHARE=" + FormatShare(c.share) + "\n";
    // A turn of 0 has no earlier second inside the window to check.
    if (c.turn > 0) {
      memory.clock.AdvanceSeconds(c.turn - 1 - moved);
      moved = c.turn - 1;
      EXPECT_EQ(Check(), TRunOutcome::UpToDate);
      EXPECT_EQ(verdict.from, published + c.turn);
      EXPECT_TRUE(verdict.waitsForTime);
    }
    memory.clock.AdvanceSeconds(c.turn - moved);
    moved = c.turn;
    EXPECT_EQ(Check(), TRunOutcome::UpdateAvailable);
    EXPECT_EQ(verdict.state, TRolloutState::Reached);
  }
}

TEST_F(RolloutClockTest, NoClockMakesTheWindowWait) {
  Serve("ROLLOUTHOURS=72");
  File(kStateFileName) = "SHARE=" + FormatShare(kShareScale - 1) + "\n";
  EXPECT_EQ(Check(true), TRunOutcome::UpToDate);
  // Same clock and same share, but attended: the window is not applied, so the update is offered
  // at once.
  EXPECT_EQ(Check(false), TRunOutcome::UpdateAvailable);
  EXPECT_EQ(verdict.state, TRolloutState::None);  // not even judged
}

}  // namespace
