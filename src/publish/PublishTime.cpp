/*
 * Works out PUBLISHED and EXPIRES in whole seconds since the epoch. ListDates sends a date from
 * the command line through GivenDate, which accepts or refuses it but never changes it, and
 * otherwise uses the clock, through DateAfter when the previous list has a date. DateAfter may
 * sleep, so callers can be held up for a moment. PublishedAfter offers that same path to a caller
 * that has only a date and a path.
 */
#include "publish/PublishTime.h"

#include <chrono>
#include <thread>

#include "core/ListDate.h"
#include "publish/Refusal.h"

namespace {

// Installations refuse a list published before one they took, and take one of the same second
// as well: so a list of the same second as the previous one could be replaced by it unseen.
// Waiting is worth it for this much; a previous list further ahead means the clocks disagree.
constexpr std::int64_t kLongestWaitSeconds = 2;

// The fraction of the second is dropped, so two publishes within one second get equal dates.
std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void WaitUntilAfter(std::int64_t date) {
  // The start of second date + 1 is the first moment at which Now() exceeds date. The loop tests
  // again after waking, in case the clock was set back meanwhile.
  const std::chrono::system_clock::time_point next{std::chrono::seconds(date + 1)};
  while (Now() <= date) std::this_thread::sleep_until(next);
}

std::int64_t GivenDate(std::int64_t given, std::int64_t now,
                       const std::optional<TPreviousList>& previous) {
  // A date equal to now passes, and so does an earlier one, as long as it is later than that of
  // the previous list.
  if (given > now)
    throw ERefusal("--published " + FormatListDate(given) + " lies after now (" +
                   FormatListDate(now) +
                   "): installations that took it would refuse every list published before it");
  if (previous && previous->Published() && given <= *previous->Published())
    throw ERefusal("--published " + FormatListDate(given) + " is not after the PUBLISHED " +
                   FormatListDate(*previous->Published()) + " of --previous " + previous->Path() +
                   ": installations that took that list would refuse this one as older");
  return given;
}

std::int64_t DateAfter(std::int64_t previous, const std::string& path) {
  const std::int64_t now = Now();
  if (previous < now) return now;
  // With previous at 100, a clock at 100 or 99 (difference 0 or 1) waits for 101; a clock at 98
  // gives 2 and is refused.
  if (previous - now < kLongestWaitSeconds) {
    WaitUntilAfter(previous);
    // The clock is read again because now dates from before the wait.
    return Now();
  }
  throw ERefusal("--previous " + path + " was published at " + FormatListDate(previous) + ", " +
                 std::to_string(previous - now) + " seconds after this machine's clock (" +
                 FormatListDate(now) +
                 "): installations that took it would refuse this list as older. This "
                 "machine's clock is behind the one that published it (set it right, for "
                 "example with NTP), or that list's PUBLISHED is wrong");
}

}  // namespace

TListDates ListDates(const TOptions& options, const std::optional<TPreviousList>& previous) {
  const std::int64_t now = Now();
  TListDates dates;
  if (options.published)
    dates.published = GivenDate(*options.published, now, previous);
  else if (previous && previous->Published())
    dates.published = DateAfter(*previous->Published(), previous->Path());
  else
    dates.published = now;
  if (!options.expiresDays) return dates;
  // Widened before multiplying: 30000 days are 2592000000 seconds, more than a 32-bit int holds.
  dates.expires = dates.published + std::int64_t{*options.expiresDays} * 86400;
  // Mostly concerns a backdated --published: 10 days ago with --expires 7 ended 3 days ago. An
  // EXPIRES equal to now counts as passed too.
  if (*dates.expires <= now)
    throw ERefusal("--published " + FormatListDate(dates.published) + " with --expires " +
                   std::to_string(*options.expiresDays) + " gives EXPIRES " +
                   FormatListDate(*dates.expires) +
                   ", which has passed: installations would refuse the list");
  return dates;
}

std::int64_t PublishedAfter(const std::optional<std::int64_t>& previous, const std::string& path) {
  return previous ? DateAfter(*previous, path) : Now();
}
