#pragma once
// The performance counter as the window benches read it: ticks now, ticks per millisecond, and
// a quantile of a set of tick counts.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <vector>

inline double TicksPerMs() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(frequency.QuadPart) / 1000.0;
}

inline LONGLONG Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// The value at `share` (0..1) of the way through the sorted values; 0 when there are none.
inline double Percentile(std::vector<LONGLONG> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  return static_cast<double>(values[at]);
}
