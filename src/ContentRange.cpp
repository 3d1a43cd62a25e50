/*
 * Decides whether a Content-Range value runs from the wanted offset to the last byte of a file of
 * known length.
 */
#include "ContentRange.h"

#include <charconv>

namespace {

// Reads decimal digits up to `stop`, which must follow them; advances `s` past it.
bool Number(std::string_view& s, char stop, int64_t& out) {
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // from_chars accepts a minus sign, hence the test for negatives; overflow arrives in ec.
  if (ec != std::errc() || ptr == s.data() || out < 0) return false;
  s.remove_prefix(static_cast<std::size_t>(ptr - s.data()));
  if (stop == '\0') return s.empty();
  if (s.empty() || s.front() != stop) return false;
  s.remove_prefix(1);
  return true;
}

}  // namespace

bool RangeContinuesAt(std::string_view value, int64_t from, int64_t total) {
  constexpr std::string_view kUnit = "bytes ";
  if (!value.starts_with(kUnit)) return false;
  value.remove_prefix(kUnit.size());
  int64_t first = 0;
  int64_t last = 0;
  if (!Number(value, '-', first) || !Number(value, '/', last)) return false;
  // From 100 of 500, "bytes 100-499/500" passes and "bytes 100-299/500" does not.
  if (first != from || last != total - 1) return false;
  // An unknown length will do, as the last byte already matched.
  if (value == "*") return true;
  int64_t length = 0;
  return Number(value, '\0', length) && length == total;
}
