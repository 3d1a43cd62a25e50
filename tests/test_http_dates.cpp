// HTTP's dates in the three forms a server may send, and the rule that decides whether a
// Last-Modified can stand for the copy it came with.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "core/HttpDate.h"

namespace {

TEST(HttpDate, ReadsTheThreeFormsAndNothingElse) {
  const struct {
    const char* text;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"Sat, 19 Dec 2026 10:00:00 GMT", 1797674400},
      {"Saturday, 19-Dec-26 10:00:00 GMT", 1797674400},  // a short year below 70 is 20YY
      {"Tue, 29 Feb 2028 23:59:59 GMT", 1835481599},
      {"", std::nullopt},
      {"Sat, 19 Dec 2026 10:00:00", std::nullopt},      // no zone
      {"Sat, 19 Dec 2026 10:00:00 UTC", std::nullopt},  // only GMT is HTTP's
      {"Sat, 19 Dez 2026 10:00:00 GMT", std::nullopt},
      {"Sat, 30 Feb 2026 10:00:00 GMT", std::nullopt},
      {"Sat, 19 Dec 2026 24:00:00 GMT", std::nullopt},
      {"Sat, 19 Dec 2026 10:00 GMT", std::nullopt},
      {"Sat, 9 Dec 2026 10:00:00 GMT", std::nullopt},  // the fixed form has two-digit days
      {"Sat, 19 Dec 26 10:00:00 GMT", 1797674400},     // as the second form, hyphens aside
      {"Sat Dec 19 10:00:00 26", std::nullopt},
      {"1797674400", std::nullopt},
      {"Sat, 19 Dec 2026 10:00:00 GMT extra", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseHttpDate(c.text), c.seconds);
  }
}

TEST(HttpDate, OnlyALastModifiedBeforeTheAnswersSecondTellsCopiesApart) {
  const struct {
    const char* what;
    const char* lastModified;
    const char* date;
    bool tells;
  } cases[] = {
      {"a second before", "Sat, 19 Dec 2026 10:00:00 GMT", "Sat, 19 Dec 2026 10:00:01 GMT", true},
      {"long before, in another form", "Sunday, 06-Nov-94 08:49:37 GMT",
       "Sat, 19 Dec 2026 10:00:00 GMT", true},
      {"the same second", "Sat, 19 Dec 2026 10:00:00 GMT", "Sat, 19 Dec 2026 10:00:00 GMT", false},
      {"after the answer", "Sat, 19 Dec 2026 10:00:05 GMT", "Sat, 19 Dec 2026 10:00:00 GMT", false},
      {"no Date", "Sat, 19 Dec 2026 10:00:00 GMT", "", false},
      {"an unreadable Date", "Sat, 19 Dec 2026 10:00:00 GMT", "yesterday", false},
      {"an unreadable Last-Modified", "v2", "Sat, 19 Dec 2026 10:00:00 GMT", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LastModifiedTellsCopiesApart(c.lastModified, c.date), c.tells);
  }
}

}  // namespace
