// The dates of an update list and what they decide: one spelling per date, every field in its
// range, and the judgement of a verified list against the clock and the newest list seen.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/ListDate.h"
#include "core/ListFreshness.h"

namespace {

TEST(ListDate, ParsesTheOneSpellingToUtcSeconds) {
  const struct {
    const char* text;
    std::int64_t seconds;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1999-12-31T23:59:59Z", 946684799},
      {"2000-02-29T12:34:56Z", 951827696},  // a leap day of a century divisible by 400
      {"2024-02-29T23:59:59Z", 1709251199},
      {"2026-12-16T10:00:00Z", 1797415200},
      {"2038-01-19T03:14:08Z", 2147483648},  // past 32-bit seconds
      {"9999-12-31T23:59:59Z", kLastListDate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseListDate(c.text), c.seconds);
    EXPECT_EQ(FormatListDate(c.seconds), c.text);
  }
}

TEST(ListDate, RefusesEveryOtherText) {
  const char* const refused[] = {
      "",
      "2026-12-16",
      "2026-12-16T10:00:00",        // no zone
      "2026-12-16T10:00:00+00:00",  // an offset, even zero
      "2026-12-16T10:00:00z",
      "2026-12-16t10:00:00Z",
      "2026-12-16 10:00:00Z",
      "2026-12-16T10:00:00.5Z",
      " 2026-12-16T10:00:00Z",
      "2026-12-16T10:00:00Z ",
      "+026-12-16T10:00:00Z",
      "2026-1-16T10:00:00Z",
      "2026-12-16T1:00:00Z",
      "2026/12/16T10:00:00Z",
      "\xEF\xBC\x92"
      "026-12-16T10:00:00Z",   // a full-width digit
      "1969-12-31T23:59:59Z",  // before the first date
      "0000-01-01T00:00:00Z",
      "2026-00-16T10:00:00Z",
      "2026-13-16T10:00:00Z",
      "2026-12-00T10:00:00Z",
      "2026-12-32T10:00:00Z",
      "2026-04-31T10:00:00Z",
      "2023-02-29T10:00:00Z",  // not a leap year
      "2100-02-29T10:00:00Z",  // a century not divisible by 400
      "2026-12-16T24:00:00Z",
      "2026-12-16T10:60:00Z",
      "2026-12-16T10:00:60Z",  // no leap seconds
      "2026-12-16T-1:00:00Z",
  };
  for (const char* text : refused) EXPECT_EQ(ParseListDate(text), std::nullopt) << text;
}

TEST(ListDate, EverySecondRoundTripsAndOrderFollowsTheText) {
  std::string previous;
  // A step prime to the day's length visits every time of day and every kind of month.
  for (std::int64_t s = kFirstListDate; s <= kLastListDate; s += 7919 * 1009) {
    const std::string text = FormatListDate(s);
    ASSERT_EQ(ParseListDate(text), s) << text;
    EXPECT_LT(previous, text);  // fixed widths: the text sorts as the date
    previous = text;
  }
  EXPECT_EQ(FormatListDate(kFirstListDate - 1), "");
  EXPECT_EQ(FormatListDate(kLastListDate + 1), "");
}

constexpr std::int64_t kNow = 1797415200;  // 2026-12-16T10:00:00Z
constexpr std::int64_t kDay = 86400;

TEST(ListFreshness, JudgesTheDatesOfAVerifiedList) {
  using O = std::optional<std::string>;
  using S = std::optional<std::int64_t>;
  const struct {
    const char* name;
    O published, expires;
    S seen;
    TFreshness expected;
    const char* reasonHolds;  // a part of the reason
  } cases[] = {
      {"undated, nothing seen", {}, {}, {}, TFreshness::Fresh, ""},
      {"dated, nothing seen", "2026-12-15T10:00:00Z", {}, {}, TFreshness::Fresh, ""},
      {"the same list again", "2026-12-15T10:00:00Z", {}, kNow - kDay, TFreshness::Fresh, ""},
      {"newer than seen", "2026-12-15T10:00:01Z", {}, kNow - kDay, TFreshness::Fresh, ""},
      {"expires in a second",
       "2026-12-15T10:00:00Z",
       "2026-12-16T10:00:01Z",
       {},
       TFreshness::Fresh,
       ""},
      {"published ahead of the clock", "2026-12-17T10:00:00Z", {}, {}, TFreshness::Fresh, ""},
      {"expires only", {}, "2027-01-01T00:00:00Z", {}, TFreshness::Fresh, ""},
      {"expired this very second",
       "2026-12-01T00:00:00Z",
       "2026-12-16T10:00:00Z",
       {},
       TFreshness::Expired,
       "expired at 2026-12-16T10:00:00Z, published 2026-12-01T00:00:00Z"},
      {"expired long ago",
       {},
       "2020-01-01T00:00:00Z",
       {},
       TFreshness::Expired,
       "the clock says 2026-12-16T10:00:00Z"},
      {"one second older than seen",
       "2026-12-15T09:59:59Z",
       {},
       kNow - kDay,
       TFreshness::Older,
       "published at 2026-12-15T09:59:59Z, but a list published at 2026-12-15T10:00:00Z"},
      {"undated after a dated one", {}, {}, kNow - kDay, TFreshness::Older, "no PUBLISHED"},
      {"empty PUBLISHED", "", {}, {}, TFreshness::Malformed, "PUBLISHED \"\""},
      {"PUBLISHED not a date", "yesterday", {}, {}, TFreshness::Malformed, "\"yesterday\""},
      {"EXPIRES out of range",
       "2026-12-15T10:00:00Z",
       "2026-02-30T00:00:00Z",
       {},
       TFreshness::Malformed,
       "EXPIRES \"2026-02-30T00:00:00Z\""},
      {"a malformed date outweighs expiry",
       "x",
       "2020-01-01T00:00:00Z",
       {},
       TFreshness::Malformed,
       "PUBLISHED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TFreshnessVerdict v = JudgeFreshness(c.published, c.expires, c.seen, kNow);
    EXPECT_EQ(v.freshness, c.expected);
    EXPECT_NE(v.reason.find(c.reasonHolds), std::string::npos) << v.reason;
    EXPECT_EQ(v.reason.empty(), c.expected == TFreshness::Fresh) << v.reason;
    if (c.expected != TFreshness::Malformed) {
      EXPECT_EQ(v.published, c.published ? ParseListDate(*c.published) : std::nullopt);
    }
  }
}

}  // namespace
