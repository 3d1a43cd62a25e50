// The diagnosis log's line: the same stamp and layout on every system, and when the log is
// moved aside.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/LogLine.h"

namespace {

// Year 999 prints as 0999 and 42 milliseconds as .042, so the columns keep their width, and second
// 60 is printed as given. The text is copied as it stands: "%d" is not a format here, and an empty
// text still leaves the blank after the stamp.
TEST(LogLine, TheStampIsTheLocalTimeToTheMillisecond) {
  const struct {
    TLocalTime at;
    std::string text;
    std::string line;
  } cases[] = {
      {{2026, 12, 19, 20, 55, 7, 42}, "run starts", "2026-12-19 20:55:07.042 run starts\n"},
      {{2027, 1, 2, 3, 4, 5, 6}, "", "2027-01-02 03:04:05.006 \n"},
      {{999, 9, 9, 0, 0, 0, 999}, "x", "0999-09-09 00:00:00.999 x\n"},
      {{2026, 6, 1, 23, 59, 60, 0}, "a leap second", "2026-06-01 23:59:60.000 a leap second\n"},
      {{2026, 6, 1, 12, 0, 0, 0}, "ünïcode & 100%d", "2026-06-01 12:00:00.000 ünïcode & 100%d\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogLine(c.at, c.text), c.line) << c.text;
}

// The limit itself is allowed: 90 bytes plus a line of 10 make 100 and stay, 91 make 101 and
// rotate.
TEST(LogLine, TheLogMovesAsideOnlyWhenTheLineWouldPassTheLimit) {
  const std::string line(10, 'x');
  const struct {
    int64_t size;
    int64_t limit;
    bool rotates;
  } cases[] = {
      {0, 10, false}, {0, 9, true}, {90, 100, false}, {91, 100, true}, {0, 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LogRotates(c.size, line, c.limit), c.rotates) << c.size << " " << c.limit;
}

}  // namespace
