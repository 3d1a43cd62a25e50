#pragma once
// How far ahead of this machine's clock a list may be dated: CLOCKSKEWHOURS, the
// installation's setting.
#include <cstdint>
#include <string_view>

inline constexpr std::int64_t kDefaultClockSkewHours = 24;

// The tolerance in seconds for the setting's text: whole hours from 0 to 8760 (a year);
// empty or anything else gives the default of one day.
std::int64_t ClockSkewSeconds(std::string_view hours);
