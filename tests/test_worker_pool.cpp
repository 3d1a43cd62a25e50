// The worker pool: every item once, a bounded number at a time, and the caller's events
// handled meanwhile.
#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/EventPump.h"
#include "platform/qt/QtEventPump.h"

namespace {

TEST(WorkerPoolTest, EveryItemRunsOnceAFewAtATimeWhileTheCallersEventsAreHandled) {
  constexpr std::size_t kItems = 40;
  constexpr std::size_t kThreads = 4;
  std::vector<std::atomic<int>> runs(kItems);
  std::atomic<std::size_t> inFlight{0};
  std::atomic<std::size_t> mostInFlight{0};
  bool timerFired = false;
  QTimer::singleShot(0, [&] { timerFired = true; });

  TQtEventPump pump;
  RunOnWorkers(pump, kItems, kThreads, [&](std::size_t i) {
    const std::size_t now = ++inFlight;
    // A failed compare_exchange_weak reloads seen, so the loop ends once this thread's count is
    // stored or another thread has recorded one at least as high: with now at 3, a rival that
    // stores 4 first stops it.
    for (std::size_t seen = mostInFlight;
         now > seen && !mostInFlight.compare_exchange_weak(seen, now);) {
    }
    // The pause makes items overlap; without it one worker could race through them alone and the
    // check for more than one in flight could fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++runs[i];
    --inFlight;
    // Items 3, 10, 17, 24, 31 and 38 throw, and only after both counters are settled, so a failure
    // skews neither the run counts nor the peak.
    if (i % 7 == 3) throw std::runtime_error("this item failed");  // the others go on
  });

  for (std::size_t i = 0; i < kItems; ++i) EXPECT_EQ(runs[i], 1) << "item " << i;
  EXPECT_LE(mostInFlight, kThreads);
  EXPECT_GT(mostInFlight, 1u) << "the items never ran side by side";
  EXPECT_TRUE(timerFired) << "the window took no events while the work ran";
}

TEST(WorkerPoolTest, NoItemsReturnsAtOnce) {
  bool ran = false;
  TQtEventPump pump;
  RunOnWorkers(pump, 0, 4, [&](std::size_t) { ran = true; });
  EXPECT_FALSE(ran);
}

}  // namespace
