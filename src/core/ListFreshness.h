#pragma once
// Whether a verified update list is fresh: not past its EXPIRES, and not published before the
// newest list this installation has verified already. A pure judgement of the values.
#include <cstdint>
#include <optional>
#include <string>

enum class TFreshness {
  Fresh,
  Malformed,  // PUBLISHED or EXPIRES is given but is not a date
  Expired,    // EXPIRES has passed
  Older,      // published before a list seen already, or undated after a dated one
  Ahead,      // published later than the clock, give or take the tolerance, allows
};

struct TFreshnessVerdict {
  TFreshness freshness = TFreshness::Fresh;
  std::string reason;                     // the dates that decided it; empty when fresh
  std::optional<std::int64_t> published;  // the list's PUBLISHED, when it has one
};

// `published` and `expires` are the list's [INFO] values, nothing where the key is absent;
// `newestSeen` the newest PUBLISHED verified before, and `now` the clock, in seconds since
// 1970. A list without PUBLISHED is one from before dated lists and is fresh until a dated
// list has been seen. With `maxAhead`, a list published more than that many seconds after `now`
// is one no honest vendor's clock made: signed with a stolen key, it would freeze the state.
TFreshnessVerdict JudgeFreshness(const std::optional<std::string>& published,
                                 const std::optional<std::string>& expires,
                                 std::optional<std::int64_t> newestSeen, std::int64_t now,
                                 std::optional<std::int64_t> maxAhead = std::nullopt);
