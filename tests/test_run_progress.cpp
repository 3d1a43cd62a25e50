// The progress arithmetic of an update run, without a window: what each bar shows through
// the list, the size queries and the files.
#include <gtest/gtest.h>

#include <cstdint>

#include "RunProgress.h"

namespace {

TEST(RunProgress, TheMajorBarFollowsTheListAloneThenTheFilesTotal) {
  TRunProgress p;
  p.StartList();
  p.BeginTransfer(200);
  p.Work(50);
  EXPECT_EQ(p.Minor(), (TBarState{200, 50}));
  EXPECT_EQ(p.Major(), (TBarState{200, 50}));
  p.Work(200);
  EXPECT_EQ(p.Progress(), 200);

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
  p.BeginTransfer(0);  // a file that announced no length: the minor bar is "busy"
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

TEST(RunProgress, ANewRunStartsFromAnEmptyBar) {
  TRunProgress p;
  p.StartList();
  p.BeginTransfer(100);
  p.Work(100);
  p.StartList();
  EXPECT_EQ(p.Progress(), 0);
  p.BeginTransfer(100);
  EXPECT_EQ(p.Major(), (TBarState{100, 0}));
  p.ClearSizes();
  EXPECT_EQ(p.TotalSize(), 0);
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
