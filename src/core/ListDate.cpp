/*
 * Converts between a list date's text and its seconds since 1970, in integer arithmetic only.
 * Parsing compares the text with a template, reads the fields and leaves their ranges to
 * UtcSeconds, which counts the days; formatting splits the seconds into days and a rest and fills
 * the same template. The helpers check little themselves and rely on the tests their callers make
 * first.
 */
#include "core/ListDate.h"

#include <array>

namespace {

constexpr std::int64_t kDay = 86400;

bool IsLeapYear(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(std::int64_t year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table, so it must be 1 to 12 already; UtcSeconds tests it before it
  // calls.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (H. Hinnant's
// days_from_civil), for years from 1970 on.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  // Years run from March here, so that a leap day comes last: January and February belong to the
  // year before.
  year -= month <= 2;
  const std::int64_t era = year / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: for May, 308 /
  // 5 = 61, the 31 of March and 30 of April.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct TCivil {
  std::int64_t year;
  int month;
  int day;
};

// The inverse of DaysFromCivil, for days from 0 on.
TCivil CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = days / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing by 365. The last term keeps day 146096, the leap day
  // that ends an era, in year 399 rather than 400.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Undoes the month formula: day 61 gives 307 / 153 = 2, which is May.
  const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  return {yearOfEra + era * 400 + (month <= 2), month, day};
}

// The decimal number in text[at, at + width), all digits; -1 otherwise.
int Digits(std::string_view text, std::size_t at, std::size_t width) {
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Writes `value` into text[at, at + width) as zero-padded decimal digits.
void PutDigits(std::string& text, std::size_t at, std::size_t width, std::int64_t value) {
  for (std::size_t i = at + width; i > at; --i, value /= 10)
    text[i - 1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::optional<std::int64_t> UtcSeconds(int year, int month, int day, int hour, int minute,
                                       int second) {
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return std::nullopt;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  return DaysFromCivil(year, month, day) * kDay + hour * 3600 + minute * 60 + second;
}

std::optional<std::int64_t> ParseListDate(std::string_view text) {
  static constexpr std::string_view kShape = "0000-00-00T00:00:00Z";
  if (text.size() != kShape.size()) return std::nullopt;
  // A '0' in the template lets any character pass here; Digits finds the ones that are no digits.
  for (std::size_t i = 0; i < kShape.size(); ++i)
    if (kShape[i] != '0' && text[i] != kShape[i]) return std::nullopt;
  // A field with a non-digit arrives as -1, which each range test in UtcSeconds refuses.
  return UtcSeconds(Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2), Digits(text, 11, 2),
                    Digits(text, 14, 2), Digits(text, 17, 2));
}

std::string FormatListDate(std::int64_t seconds) {
  // Within these bounds the year has four digits, and the division and remainder below meet no
  // negative number.
  if (seconds < kFirstListDate || seconds > kLastListDate) return {};
  const TCivil date = CivilFromDays(seconds / kDay);
  const std::int64_t inDay = seconds % kDay;
  std::string text = "0000-00-00T00:00:00Z";
  PutDigits(text, 0, 4, date.year);
  PutDigits(text, 5, 2, date.month);
  PutDigits(text, 8, 2, date.day);
  PutDigits(text, 11, 2, inDay / 3600);
  PutDigits(text, 14, 2, inDay / 60 % 60);
  PutDigits(text, 17, 2, inDay % 60);
  return text;
}
