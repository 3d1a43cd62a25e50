// The overall bar through a patched file, without a window: the patch's bytes count as they
// come, and when the patch is of no use and the whole file follows, the bar keeps its place,
// never leaves its range and reaches its end with the run's last byte, not before.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/RunProgress.h"

namespace {

// One body transfer: `earlier` bytes already on disk, `received` more, `kept` in the file.
struct Transfer {
  int64_t length;  // announced
  int64_t received;
  int64_t kept;
  int64_t earlier = 0;
};

Transfer Whole(int64_t size) {
  return {size, size, size};
}

// What the major bar showed at one moment, with the bytes done and whether a patch was open.
struct Frame {
  TBarState bar;
  int64_t done;
  bool undecided;
};

// Drives the bars through the transfers and keeps every state of the major bar on the way.
class Frames {
 public:
  explicit Frames(TRunProgress& p) : p_(p) {}
  void Move(const Transfer& t) {
    if (t.earlier > 0) p_.ContinueFrom(t.earlier);
    p_.BeginTransfer(t.length);
    Keep();
    constexpr int kSteps = 16;
    for (int i = 1; i <= kSteps; ++i) {
      p_.Work(t.received * i / kSteps);
      Keep();
    }
    p_.EndTransfer(t.kept);
    Keep();
  }
  void Keep() { shown_.push_back({p_.Major(), p_.Progress(), undecided}); }
  const std::vector<Frame>& Shown() const { return shown_; }
  bool undecided = false;

 private:
  TRunProgress& p_;
  std::vector<Frame> shown_;
};

// Whether `later` shows less of its range than `earlier` did.
bool Behind(const TBarState& later, const TBarState& earlier) {
  return int64_t{later.Position} * earlier.Maximum < int64_t{earlier.Position} * later.Maximum;
}

TEST(PatchProgress, TheOverallBarThroughAPatchAndTheWholeFileAfterIt) {
  constexpr int64_t kGiB = int64_t{1} << 30;
  const struct {
    const char* name;
    std::vector<int64_t> before;  // files that come down whole before the patched one
    int64_t listed;               // the patch's listed size
    Transfer patch;
    bool applied;
    int64_t whole;  // the patched entry's announced size; the whole file comes when not applied
    std::vector<int64_t> after;
    int64_t total;  // what the run moved, as the overall total says at the end
  } cases[] = {
      {"applied", {}, 100, Whole(100), true, 1000, {}, 100},
      {"applied between two files", {500}, 100, Whole(100), true, 1000, {300}, 900},
      {"a 404: none of the patch came", {}, 100, {0, 0, 0}, false, 1000, {}, 1000},
      {"whole, then its hash is wrong", {}, 100, Whole(100), false, 1000, {}, 1100},
      {"cut off", {}, 100, {100, 40, 40}, false, 1000, {}, 1040},
      {"cut one byte past its size", {}, 100, {100, 101, 101}, false, 1000, {}, 1101},
      {"continued, then of the wrong output", {}, 100, {60, 40, 100, 40}, false, 1000, {}, 1100},
      {"a 404 between two files", {500}, 100, {0, 0, 0}, false, 1000, {300}, 1800},
      {"of no use, between two files", {500}, 100, Whole(100), false, 1000, {300}, 1900},
      {"a listed patch larger than its file, then a 404", {}, 1000, {0, 0, 0}, false, 100, {}, 100},
      {"a file of no announced size", {500}, 100, Whole(100), false, 0, {300}, 900},
      {"past the bar's int range",
       {kGiB * 3 / 2},
       kGiB / 4,
       Whole(kGiB / 4),
       false,
       kGiB,
       {kGiB / 8},
       kGiB * 23 / 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRunProgress p(100, 100);
    for (int64_t size : c.before) p.AddSize(size);
    if (c.whole > 0) p.AddSize(c.listed);  // the size queries count the patch for the file
    for (int64_t size : c.after) p.AddSize(size);
    p.StartFiles();
    Frames frames(p);
    frames.Keep();
    for (int64_t size : c.before) frames.Move(Whole(size));
    p.StartPatch(c.listed);
    frames.undecided = true;
    frames.Move(c.patch);
    if (c.applied) {
      p.PatchApplied();
      frames.undecided = false;
    } else {
      p.PatchFailed(c.whole);
      frames.undecided = false;
      frames.Keep();
      frames.Move(Whole(c.whole));
    }
    frames.Keep();
    for (int64_t size : c.after) frames.Move(Whole(size));

    EXPECT_EQ(p.TotalSize(), c.total);
    EXPECT_EQ(p.Progress(), c.total);
    const std::vector<Frame>& shown = frames.Shown();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE(i);
      const TBarState bar = shown[i].bar;
      EXPECT_GT(bar.Maximum, 0);
      EXPECT_GE(bar.Position, 0);
      EXPECT_LE(bar.Position, bar.Maximum);
      if (i > 0) {
        EXPECT_FALSE(Behind(bar, shown[i - 1].bar)) << bar.Position << "/" << bar.Maximum;
      }
      // At its end exactly once the run's last byte is in and no patch is still open.
      const bool lastByteIn = shown[i].done >= c.total && !shown[i].undecided;
      EXPECT_EQ(bar.Position == bar.Maximum, lastByteIn)
          << bar.Position << "/" << bar.Maximum << " at " << shown[i].done;
    }
  }
}

}  // namespace
