#include "core/ContentRange.h"

#include <charconv>

namespace {

// Reads decimal digits up to `stop`, which must follow them; advances `s` past it.
bool Number(std::string_view& s, char stop, int64_t& out) {
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc() || ptr == s.data() || out < 0) return false;
  s.remove_prefix(static_cast<std::size_t>(ptr - s.data()));
  if (stop == '\0') return s.empty();
  if (s.empty() || s.front() != stop) return false;
  s.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<int64_t> RangeEndFrom(std::string_view value, int64_t from, int64_t total) {
  constexpr std::string_view kUnit = "bytes ";
  if (!value.starts_with(kUnit)) return std::nullopt;
  value.remove_prefix(kUnit.size());
  int64_t first = 0;
  int64_t last = 0;
  if (!Number(value, '-', first) || !Number(value, '/', last)) return std::nullopt;
  if (first != from || last < first || last >= total) return std::nullopt;
  int64_t length = 0;
  if (value != "*" && !(Number(value, '\0', length) && length == total)) return std::nullopt;
  return last + 1;
}

bool RangeContinuesAt(std::string_view value, int64_t from, int64_t total) {
  return RangeEndFrom(value, from, total) == total;
}
