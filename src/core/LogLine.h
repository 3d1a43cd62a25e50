#pragma once
// The diagnosis log's line, the same on every system: each binding only reads its clock and
// appends the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

// A moment of the local clock, as the system gives it.
struct TLocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// "YYYY-MM-DD HH:MM:SS.mmm TEXT\n".
std::string LogLine(const TLocalTime& at, const std::string& text);

// A log of `size` bytes is moved to PATH.1 first when `line` would take it past `limit`.
bool LogRotates(int64_t size, const std::string& line, int64_t limit);
