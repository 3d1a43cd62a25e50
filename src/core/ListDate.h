#pragma once
// The dates an update list carries in [INFO] (PUBLISHED, EXPIRES): UTC, to the second, in
// exactly one spelling, "2026-12-16T10:00:00Z", so that every date has one text and one text
// one date. Pure functions, without the C library's time zone state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Seconds since 1970-01-01T00:00:00Z of the first and the last date that can be written.
inline constexpr std::int64_t kFirstListDate = 0;
inline constexpr std::int64_t kLastListDate = 253402300799;  // 9999-12-31T23:59:59Z

// The seconds of a day and time of the Gregorian calendar in UTC (year 1970 to 9999, a day the
// month has, hours 00 to 23, minutes and seconds 00 to 59); nothing for any other.
std::optional<std::int64_t> UtcSeconds(int year, int month, int day, int hour, int minute,
                                       int second);

// The seconds of a date spelt "YYYY-MM-DDTHH:MM:SSZ" (year 1970 to 9999, a day the month has,
// hours 00 to 23, minutes and seconds 00 to 59); nothing for any other text.
std::optional<std::int64_t> ParseListDate(std::string_view text);
// The spelling of `seconds`; empty outside kFirstListDate to kLastListDate.
std::string FormatListDate(std::int64_t seconds);
