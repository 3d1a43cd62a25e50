/*
 * Formats a log line and tells whether appending it would pass the size limit.
 */
#include "core/LogLine.h"

#include <cstdio>

std::string LogLine(const TLocalTime& at, const std::string& text) {
  char stamp[80];  // room for any int the compiler can imagine
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", at.year, at.month,
                at.day, at.hour, at.minute, at.second, at.millisecond);
  return stamp + (" " + text) + "\n";
}

bool LogRotates(int64_t size, const std::string& line, int64_t limit) {
  // A line that fills the log exactly still fits: 90 + 10 against 100 is false.
  return size + static_cast<int64_t>(line.size()) > limit;
}
