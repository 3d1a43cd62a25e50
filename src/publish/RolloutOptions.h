#pragma once
// The options that decide who takes a release and when: its channel, its staged rollout, and
// whether it is critical; and --raise-rollout, which republishes a list further rolled out.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "publish/InfoLines.h"

struct TRolloutOptions {
  std::optional<std::string> channel;     // [INFO] CHANNEL
  std::optional<std::int64_t> hours;      // [INFO] ROLLOUTHOURS
  std::optional<int> percent;             // [INFO] ROLLOUTPERCENT
  bool critical = false;                  // [INFO] CRITICAL=1
  std::optional<std::string> minVersion;  // [INFO] MINVERSION
};

struct TRaiseRollout {
  int percent = 0;
  std::string oldList;
};

// Takes args[i] (and moves `i` past its values) when it is one of these options; false for any
// other. Throws ERefusal for a missing, repeated or unusable value.
bool TakeRolloutOption(const std::vector<std::string>& args, std::size_t& i,
                       TRolloutOptions& rollout, std::optional<TRaiseRollout>& raise);
// The [INFO] keys the options add, in the order written.
TInfoLines RolloutInfoLines(const TRolloutOptions& rollout);
// The help text's lines for these options.
std::string RolloutUsage();
