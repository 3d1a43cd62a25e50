/*
 * Reads a list's rollout keys and decides whether an installation's share lets it in. A caller
 * reads the keys, asks Staged and RolloutOverridden, and only then JudgeRollout, which answers
 * Reached or Waiting and leaves the other two states to the caller. Shares are whole billionths
 * throughout and nine decimal digits as text.
 */
#include "core/Rollout.h"

#include <charconv>

#include "core/GlobalFunction.h"
#include "core/IniFile.h"
#include "core/ListDate.h"

namespace {

constexpr std::size_t kShareDigits = 9;

std::optional<std::int64_t> WholeNumber(const std::string& text, std::int64_t most) {
  // Six digits at most cannot overflow, so the result of from_chars needs no check. Leading zeros
  // count towards the six: 000024 is 24, 0000024 is refused.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > most) return std::nullopt;
  return value;
}

}  // namespace

TRolloutKeys ReadRolloutKeys(const TMemIniFile& list) {
  TRolloutKeys keys;
  keys.hours = WholeNumber(list.ReadString("INFO", "ROLLOUTHOURS"), kMaxRolloutHours);
  if (const auto percent = WholeNumber(list.ReadString("INFO", "ROLLOUTPERCENT"), 100))
    keys.percent = static_cast<int>(*percent);
  keys.critical = list.ReadString("INFO", "CRITICAL") == "1";
  keys.minVersion = list.ReadString("INFO", "MINVERSION");
  keys.published = ParseListDate(list.ReadString("INFO", "PUBLISHED"));
  return keys;
}

bool RolloutOverridden(const TRolloutKeys& keys, const std::string& installedVersion) {
  // "Above the installed version" by the one version rule there is.
  return keys.critical || IsNewer(installedVersion, keys.minVersion);
}

TRolloutVerdict JudgeRollout(const TRolloutKeys& keys, std::uint32_t share, std::int64_t now) {
  TRolloutVerdict verdict;
  verdict.share = share;
  bool waits = false;
  if (keys.hours && keys.published) {
    // share × N hours, in whole seconds: below 10^9 × 87600 × 3600, far inside 64 bits.
    const std::int64_t delay = static_cast<std::int64_t>(share) * *keys.hours * 3600 / kShareScale;
    // Share 250000000 over 24 hours gives a delay of 21600 s, a quarter of the spread; at that
    // very second the wait is over.
    verdict.from = *keys.published + delay;
    verdict.waitsForTime = now < *verdict.from;
    waits = verdict.waitsForTime;
  }
  // share × 100 < P, in billionths: share < P × 10^7.
  if (keys.percent && static_cast<std::int64_t>(share) >= std::int64_t{*keys.percent} * 10000000) {
    // Share 250000000 needs 26, since 25 admits only shares below it. The largest share,
    // 999999999, needs 100.
    verdict.percentNeeded = static_cast<int>(share / 10000000) + 1;
    waits = true;
  }
  verdict.state = waits ? TRolloutState::Waiting : TRolloutState::Reached;
  return verdict;
}

std::string FormatShare(std::uint32_t share) {
  std::string digits = std::to_string(share);
  // The share must be below kShareScale: it then has at most nine digits and the padding count
  // cannot wrap. 1234 gives 0.000001234.
  return "0." + std::string(kShareDigits - digits.size(), '0') + digits;
}

std::optional<std::uint32_t> ParseShare(const std::string& text) {
  if (text.size() != 2 + kShareDigits || !text.starts_with("0.")) return std::nullopt;
  const std::string digits = text.substr(2);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // Nine digits make at most 999999999, which fits 32 bits and lies below kShareScale.
  std::uint32_t share = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), share);
  return share;
}
