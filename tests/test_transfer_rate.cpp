// The rate text and the mapping of byte counts onto progress bars.
#include <gtest/gtest.h>

#include <climits>

#include "core/BarScale.h"
#include "core/TransferRate.h"

namespace {

TEST(TransferRate, ShowsBytesPerMillisecondWithOneDecimalRoundedHalfUp) {
  const struct {
    int64_t bytes;
    uint32_t ms;
    const char* point;
    const char* shown;
  } cases[] = {
      {0, 0, ".", "1000.0KB/S"},  // first event in the same millisecond
      {12345, 0, ".", "1000.0KB/S"},
      {512000, 1000, ".", "512.0KB/S"},
      {1, 3, ".", "0.3KB/S"},
      {1, 4, ".", "0.3KB/S"},   // 0.25 exactly: away from zero, not to even
      {3, 20, ".", "0.2KB/S"},  // 0.15 is not exact in binary but shows as a half
      {1, 20, ".", "0.1KB/S"},  // 0.05
      {1, 21, ".", "0.0KB/S"},
      {0, 5, ".", "0.0KB/S"},
      {999999, 1000, ".", "1000.0KB/S"},  // 999.999 carries into a new digit
      {1, 4, ",", "0,3KB/S"},
      {512000, 1000, ",", "512,0KB/S"},
      {INT64_C(5000000000000), 1, ".", "5000000000000.0KB/S"},
      {1000, UINT32_MAX, ".", "0.0KB/S"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes in " + std::to_string(c.ms) + " ms");
    EXPECT_EQ(FormatTransferRate(TransferRate(c.bytes, c.ms), c.point), c.shown);
  }
}

TEST(BarScale, KeepsEveryTotalWithinAnIntRangeAndEveryPositionWithinIt) {
  const int64_t big = INT64_C(3) << 31;  // 6 GiB
  const struct {
    int64_t total, done;
    int maximum, position;
  } cases[] = {
      {100, 50, 100, 50},
      {100, 150, 100, 100},
      {100, -5, 100, 0},
      {0, 10, 0, 0},
      {-3, 10, 0, 0},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {big, big / 2, 1000000000, 500000000},
      {big, big, 1000000000, 1000000000},
      {big, big * 2, 1000000000, 1000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
    EXPECT_EQ(BarMaximum(c.total), c.maximum);
    EXPECT_EQ(BarPosition(c.done, c.total), c.position);
  }
}

}  // namespace
