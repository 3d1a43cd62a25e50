#pragma once
// A staged rollout: the list lets installations in by their share, a number in [0, 1) each one
// draws once. ROLLOUTHOURS=N spreads them over N hours from PUBLISHED; ROLLOUTPERCENT=P lets in
// those whose share × 100 lies below P; with both, both must let it in. CRITICAL=1, or a
// MINVERSION above the installed version, lets every installation in at once.
#include <cstdint>
#include <optional>
#include <string>

class TMemIniFile;

// A share in billionths: 0 to kShareScale - 1, so that every rule is exact integer arithmetic.
inline constexpr std::uint32_t kShareScale = 1000000000;

struct TRolloutKeys {
  std::optional<std::int64_t> hours;      // ROLLOUTHOURS, 0 to kMaxRolloutHours
  std::optional<int> percent;             // ROLLOUTPERCENT, 0 to 100
  bool critical = false;                  // CRITICAL=1
  std::string minVersion;                 // MINVERSION, empty when none
  std::optional<std::int64_t> published;  // PUBLISHED, seconds since 1970
  bool Staged() const { return hours.has_value() || percent.has_value(); }
};

// Ten years: a longer spread is no rollout but a mistake.
inline constexpr std::int64_t kMaxRolloutHours = 87600;

// The [INFO] keys of `list`. A value that is not a whole number in its range counts as absent.
TRolloutKeys ReadRolloutKeys(const TMemIniFile& list);

enum class TRolloutState {
  None,        // the list stages nothing
  Reached,     // staged, and this installation is let in
  Waiting,     // staged, and not yet
  Overridden,  // staged, but critical or below the minimum version: let in at once
};

struct TRolloutVerdict {
  TRolloutState state = TRolloutState::None;
  std::optional<std::uint32_t> share;  // when it was needed
  std::optional<std::int64_t> from;    // ROLLOUTHOURS: when this installation is let in
  bool waitsForTime = false;           // that lies ahead
  std::optional<int> percentNeeded;    // ROLLOUTPERCENT refuses: the least that lets it in
  bool Waits() const { return state == TRolloutState::Waiting; }
};

// Whether the keys end any wait for an installation of `installedVersion`.
bool RolloutOverridden(const TRolloutKeys& keys, const std::string& installedVersion);
// The verdict for an installation of `share` at `now` (seconds since 1970), keys staged and not
// overridden. ROLLOUTHOURS without a PUBLISHED to count from holds nobody back.
TRolloutVerdict JudgeRollout(const TRolloutKeys& keys, std::uint32_t share, std::int64_t now);
// The share as it is written: "0.123456789".
std::string FormatShare(std::uint32_t share);
// The share of that spelling; nothing for any other text.
std::optional<std::uint32_t> ParseShare(const std::string& text);
