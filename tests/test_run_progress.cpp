// The progress arithmetic of an update run, without a window: what each bar shows through
// the list, the size queries and the files.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/RunProgress.h"

namespace {

TEST(RunProgress, TheMajorBarFollowsTheListInItsRangeThenTheFilesTotal) {
  TRunProgress p(100, 100);
  EXPECT_EQ(p.Minor(), (TBarState{100, 0}));
  EXPECT_EQ(p.Major(), (TBarState{100, 0}));
  p.StartList();
  p.BeginTransfer(200);
  p.Work(50);
  EXPECT_EQ(p.Minor(), (TBarState{200, 50}));
  EXPECT_EQ(p.Major(), (TBarState{100, 50}));  // the list does not change the range
  p.Work(200);
  EXPECT_EQ(p.Progress(), 200);
  EXPECT_EQ(p.Major(), (TBarState{100, 100}));
  p.EndTransfer(200);

  for (int64_t size : {1000, -1, 0, 500}) p.AddSize(size);  // -1 and 0: nothing announced
  EXPECT_EQ(p.TotalSize(), 1500);
  p.StartFiles();
  EXPECT_EQ(p.Major(), (TBarState{1500, 0}));
  EXPECT_EQ(p.Progress(), 0);

  p.BeginTransfer(1000);
  p.Work(600);
  EXPECT_EQ(p.Minor(), (TBarState{1000, 600}));
  EXPECT_EQ(p.Major(), (TBarState{1500, 600}));
  p.Work(1000);
  p.EndTransfer(1000);
  p.BeginTransfer(0);  // a file that announced no length: the minor bar's range is 0..0
  p.Work(300);
  EXPECT_EQ(p.Minor(), (TBarState{0, 0}));
  EXPECT_EQ(p.TransferCount(), 300);
  EXPECT_EQ(p.Progress(), 1300);
  EXPECT_EQ(p.Major(), (TBarState{1500, 1300}));
}

TEST(RunProgress, AContinuedFileCountsItsEarlierBytesAsDoneButNotAsReceived) {
  TRunProgress p;
  p.AddSize(1000);
  p.AddSize(500);
  p.StartFiles();
  p.ContinueFrom(600);  // before the answer: the bars already show what is on disk
  EXPECT_EQ(p.Progress(), 600);
  EXPECT_EQ(p.Major(), (TBarState{1500, 600}));
  p.BeginTransfer(400);  // a 206 announces only the rest
  p.Work(100);
  EXPECT_EQ(p.Minor(), (TBarState{1000, 700}));
  EXPECT_EQ(p.TransferCount(), 700);
  EXPECT_EQ(p.Received(), 100);  // the rate is made of this run's bytes alone
  EXPECT_EQ(p.Progress(), 700);
  p.Work(400);
  p.EndTransfer(1000);
  p.BeginTransfer(500);
  p.Work(200);
  EXPECT_EQ(p.Minor(), (TBarState{500, 200}));
  EXPECT_EQ(p.Progress(), 1200);
}

TEST(RunProgress, AContinuedFileThatStartsOverDropsItsEarlierBytes) {
  TRunProgress p;
  p.AddSize(1000);
  p.StartFiles();
  p.ContinueFrom(600);
  p.BeginTransfer(1000);  // a 200: the whole file comes again
  p.ContinueFrom(0);
  p.Work(100);
  EXPECT_EQ(p.Minor(), (TBarState{1000, 100}));
  EXPECT_EQ(p.Progress(), 100);
  EXPECT_EQ(p.Major(), (TBarState{1000, 600}));  // the major bar never moves back
  p.Work(700);
  EXPECT_EQ(p.Major(), (TBarState{1000, 700}));
}

TEST(RunProgress, TheMajorBarNeverMovesBackNorLeavesItsRange) {
  TRunProgress p;
  p.AddSize(1000);
  p.StartFiles();
  p.BeginTransfer(1000);
  p.Work(800);
  p.EndTransfer(400);  // a broken transfer that kept less than it showed
  p.BeginTransfer(1000);
  p.Work(100);
  EXPECT_EQ(p.Progress(), 500);
  EXPECT_EQ(p.Major().Position, 800);
  p.Work(5000);  // more than all announced sizes
  EXPECT_EQ(p.Major(), (TBarState{1000, 1000}));
  EXPECT_EQ(p.Minor(), (TBarState{1000, 1000}));
}

TEST(RunProgress, ANewRunStartsFromAnEmptyBarOnceItsListBegins) {
  TRunProgress p(100, 100);
  p.StartList();
  p.BeginTransfer(80);
  p.Work(80);
  p.EndTransfer(80);
  p.StartList();
  EXPECT_EQ(p.Progress(), 80);  // what the last run showed, until the next transfer begins
  EXPECT_EQ(p.Major(), (TBarState{100, 80}));
  p.BeginTransfer(67);
  EXPECT_EQ(p.Major(), (TBarState{100, 0}));
  p.Work(67);
  EXPECT_EQ(p.Major(), (TBarState{100, 67}));
  p.ClearSizes();
  EXPECT_EQ(p.TotalSize(), 0);
}

// After a transfer, ended in any way, the bars and the rate's bytes stay as they were until the
// next transfer begins; progress events between two transfers (a request still waiting for its
// answer) change nothing.
TEST(RunProgress, AnEndedTransfersFiguresStayUntilTheNextBegins) {
  const struct {
    const char* name;
    int64_t length;  // announced
    int64_t received;
    int64_t kept;  // in the file at the end
    TBarState minor;
  } cases[] = {
      {"whole", 1000, 1000, 1000, {1000, 1000}},
      {"cut off", 1000, 300, 300, {1000, 300}},
      {"no length", 0, 700, 700, {0, 0}},
      {"kept less than it showed", 1000, 800, 400, {1000, 800}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRunProgress p(100, 100);
    p.AddSize(2000);
    p.StartFiles();
    p.BeginTransfer(c.length);
    p.Work(c.received);
    const TBarState major = p.Major();
    p.EndTransfer(c.kept);
    p.Work(0);  // the next request waits for its answer
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(p.Minor(), c.minor);
      EXPECT_EQ(p.Major(), major);
      EXPECT_EQ(p.Received(), c.received);
      EXPECT_EQ(p.TransferCount(), c.received);
      EXPECT_EQ(p.Progress(), c.received);
      EXPECT_FALSE(p.Transferring());
      p.StartList();  // a new run: still nothing changes before its list begins
    }
    p.BeginTransfer(500);
    EXPECT_TRUE(p.Transferring());
    EXPECT_EQ(p.Minor(), (TBarState{500, 0}));
    EXPECT_EQ(p.Received(), 0);
  }
}

// A resumed file shows its earlier bytes from the moment it is taken up, not before.
TEST(RunProgress, AResumedFileReplacesTheLastFilesFiguresWhenTakenUp) {
  TRunProgress p;
  p.AddSize(1000);
  p.AddSize(1000);
  p.StartFiles();
  p.BeginTransfer(1000);
  p.Work(1000);
  p.EndTransfer(1000);
  EXPECT_EQ(p.Minor(), (TBarState{1000, 1000}));
  p.ContinueFrom(600);
  EXPECT_EQ(p.TransferCount(), 600);
  EXPECT_EQ(p.Received(), 0);
  EXPECT_EQ(p.Progress(), 1600);
  p.BeginTransfer(400);
  p.Work(400);
  EXPECT_EQ(p.Minor(), (TBarState{1000, 1000}));
  EXPECT_EQ(p.Progress(), 2000);
}

TEST(RunProgress, TotalsBeyondTheBarsIntRangeAreScaled) {
  TRunProgress p;
  const int64_t big = int64_t(3) << 30;  // 3 GiB
  p.AddSize(big);
  p.StartFiles();
  p.BeginTransfer(big);
  p.Work(big / 2);
  EXPECT_EQ(p.Major(), (TBarState{1'000'000'000, 500'000'000}));
  EXPECT_EQ(p.Minor(), (TBarState{1'000'000'000, 500'000'000}));
}

}  // namespace
