#pragma once
// Progress bars hold int ranges; byte counts are 64-bit. These map one onto the other so a
// bar never gets a range it refuses (negative, or above 2 GiB) and never leaves its range.
#include <algorithm>
#include <climits>
#include <cstdint>

// The bar's maximum for a total: the total itself when it fits, else a fixed scale;
// 0 (Qt's "busy" bar) when the total is unknown.
inline int BarMaximum(int64_t total) {
  if (total <= 0) return 0;
  return total <= INT_MAX ? static_cast<int>(total) : 1'000'000'000;
}

// The bar's position for `done` of `total`, clamped to the bar's range.
inline int BarPosition(int64_t done, int64_t total) {
  if (total <= 0 || done <= 0) return 0;
  if (done >= total) return BarMaximum(total);
  if (total <= INT_MAX) return static_cast<int>(done);
  return static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 1e9);
}

// The position in a range of `toMaximum` that shows at least the share that `position` showed
// of `fromMaximum`, and still short of the end: a bar whose range grows keeps its place.
inline int SameShare(int position, int fromMaximum, int toMaximum) {
  if (position <= 0 || fromMaximum <= 0 || toMaximum <= 0) return 0;
  const int64_t up = (int64_t{position} * toMaximum + fromMaximum - 1) / fromMaximum;
  return static_cast<int>(std::min<int64_t>(up, toMaximum - 1));
}
