#include "core/ClockSkew.h"

std::int64_t ClockSkewSeconds(std::string_view hours) {
  constexpr std::int64_t kMaxHours = 8760;
  std::int64_t value = 0;
  if (hours.empty() || hours.size() > 4) return kDefaultClockSkewHours * 3600;
  for (const char c : hours) {
    if (c < '0' || c > '9') return kDefaultClockSkewHours * 3600;
    value = value * 10 + (c - '0');
  }
  return (value > kMaxHours ? kDefaultClockSkewHours : value) * 3600;
}
