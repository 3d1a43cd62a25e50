#include "core/HttpDate.h"

#include <array>
#include <vector>

#include "core/ListDate.h"

namespace {

// The words of `text` between blanks, commas and hyphens.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of(" ,-", at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    if (stop > at) words.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return words;
}

// The number of a word of one to `width` digits; -1 otherwise.
int Number(std::string_view word, std::size_t width) {
  if (word.empty() || word.size() > width) return -1;
  int value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

int Month(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kMonths{
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (word == kMonths[i]) return static_cast<int>(i) + 1;
  return -1;
}

// "HH:MM:SS" with the given day.
std::optional<std::int64_t> At(int year, int month, int day, std::string_view time) {
  if (time.size() != 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
  return UtcSeconds(year, month, day, Number(time.substr(0, 2), 2), Number(time.substr(3, 2), 2),
                    Number(time.substr(6, 2), 2));
}

}  // namespace

std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
  const std::vector<std::string_view> w = Words(text);  // the weekday first in every form
  const bool comma = text.find(',') != std::string_view::npos;
  if (w.size() == 6 && comma && w[5] == "GMT" && w[1].size() == 2) {
    int year = -1;
    if (w[3].size() == 4) year = Number(w[3], 4);
    const int shortYear = w[3].size() == 2 ? Number(w[3], 2) : -1;
    if (shortYear >= 0) year = shortYear + (shortYear < 70 ? 2000 : 1900);
    return At(year, Month(w[2]), Number(w[1], 2), w[4]);
  }
  if (w.size() == 5 && !comma && w[4].size() == 4)  // C's asctime form
    return At(Number(w[4], 4), Month(w[1]), Number(w[2], 2), w[3]);
  return std::nullopt;
}

bool LastModifiedTellsCopiesApart(std::string_view lastModified, std::string_view date) {
  const std::optional<std::int64_t> modified = ParseHttpDate(lastModified);
  const std::optional<std::int64_t> sent = ParseHttpDate(date);
  return modified && sent && *modified < *sent;
}
