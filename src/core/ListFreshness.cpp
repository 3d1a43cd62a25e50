/*
 * Judges a list by its two optional dates, the newest date seen before and the clock. Both dates
 * are parsed first, and a malformed one ends the judgement. Then expiry, a date too far ahead and
 * a date older than one seen are tried in that order; the first that applies sets the state and
 * its reason. If none does, the verdict keeps its default, Fresh.
 */
#include "core/ListFreshness.h"

#include "core/ListDate.h"

namespace {

// The date of a key's value: nothing for an absent key, false for a value that is no date.
bool ParseField(const char* key, const std::optional<std::string>& value,
                std::optional<std::int64_t>& date, TFreshnessVerdict& verdict) {
  if (!value) return true;
  date = ParseListDate(*value);
  if (date) return true;
  verdict.freshness = TFreshness::Malformed;
  verdict.reason = std::string("[INFO] ") + key + " \"" + *value +
                   "\" is not a UTC date of the form 2026-12-16T10:00:00Z";
  return false;
}

// The clock may lie outside the dates a list can hold; say so rather than print nothing.
std::string ClockText(std::int64_t now) {
  const std::string text = FormatListDate(now);
  return text.empty() ? std::to_string(now) + " s since 1970" : text;
}

}  // namespace

TFreshnessVerdict JudgeFreshness(const std::optional<std::string>& published,
                                 const std::optional<std::string>& expires,
                                 std::optional<std::int64_t> newestSeen, std::int64_t now,
                                 std::optional<std::int64_t> maxAhead) {
  TFreshnessVerdict verdict;
  std::optional<std::int64_t> expiry;
  // PUBLISHED is parsed straight into the verdict, so a caller gets it even when the list is
  // refused for another cause, such as a malformed EXPIRES.
  if (!ParseField("PUBLISHED", published, verdict.published, verdict) ||
      !ParseField("EXPIRES", expires, expiry, verdict))
    return verdict;
  // The second of expiry itself already counts as expired.
  if (expiry && now >= *expiry) {
    verdict.freshness = TFreshness::Expired;
    verdict.reason = "the list expired at " + *expires +
                     (published ? ", published " + *published : "") + "; the clock says " +
                     ClockText(now);
  } else if (maxAhead && verdict.published && *verdict.published - now > *maxAhead) {
    // Reached only past the tolerance: with `maxAhead` 3600, a date exactly one hour after `now`
    // passes.
    verdict.freshness = TFreshness::Ahead;
    verdict.reason = "the list was published at " + *published + ", later than the clock (" +
                     ClockText(now) + ") and its tolerance of " + std::to_string(*maxAhead / 3600) +
                     " hours allow (CLOCKSKEWHOURS)";
  } else if (newestSeen && (!verdict.published || *verdict.published < *newestSeen)) {
    // An equal date does not come here, so the newest list seen can be judged fresh again.
    verdict.freshness = TFreshness::Older;
    verdict.reason = (published ? "the list was published at " + *published
                                : std::string("the list carries no PUBLISHED date")) +
                     ", but a list published at " + FormatListDate(*newestSeen) +
                     " was verified here before";
  }
  return verdict;
}
