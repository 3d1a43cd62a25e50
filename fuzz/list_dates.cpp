// The dates of an update list. The input's lines are PUBLISHED, EXPIRES and the newest date
// seen before ("-" for an absent one); its first eight bytes also give a clock. Checks the
// parser (one spelling per date, round trips, order) and the judgement of the dates; the same
// lines read as HTTP dates (a server's Date and Last-Modified) check that reader and its rule.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Check.h"
#include "core/HttpDate.h"
#include "core/ListDate.h"
#include "core/ListFreshness.h"

namespace {

std::vector<std::string> Lines(std::string_view input) {
  std::vector<std::string> lines;
  while (lines.size() < 3) {
    const std::size_t end = input.find('\n');
    lines.emplace_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  lines.resize(3, "-");
  return lines;
}

std::optional<std::string> Value(const std::string& line) {
  if (line == "-") return std::nullopt;
  return line;
}

// Every accepted text is the one spelling of its date.
void CheckParse(const std::string& text) {
  const std::optional<std::int64_t> date = ParseListDate(text);
  if (!date) return;
  FUZZ_CHECK(*date >= kFirstListDate && *date <= kLastListDate);
  FUZZ_CHECK(text.size() == 20);
  FUZZ_CHECK(FormatListDate(*date) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = Lines(input);
  for (const std::string& line : lines) CheckParse(line);
  const auto modified = ParseHttpDate(lines[0]);
  const auto sent = ParseHttpDate(lines[1]);
  for (const auto& d : {modified, sent})
    FUZZ_CHECK(!d || (*d >= kFirstListDate && *d <= kLastListDate));
  FUZZ_CHECK(LastModifiedTellsCopiesApart(lines[0], lines[1]) ==
             (modified && sent && *modified < *sent));

  std::uint64_t raw = 0;
  std::memcpy(&raw, data, size < sizeof raw ? size : sizeof raw);
  const auto now = static_cast<std::int64_t>(raw % static_cast<std::uint64_t>(kLastListDate + 1));
  const std::string nowText = FormatListDate(now);
  FUZZ_CHECK(nowText.size() == 20 && ParseListDate(nowText) == now);

  // Fixed widths: dates sort as their texts do.
  const auto a = ParseListDate(lines[0]);
  const auto b = ParseListDate(lines[1]);
  if (a && b) FUZZ_CHECK((*a < *b) == (lines[0] < lines[1]));

  const std::optional<std::string> published = Value(lines[0]);
  const std::optional<std::string> expires = Value(lines[1]);
  const std::optional<std::int64_t> seen = ParseListDate(lines[2]);
  const TFreshnessVerdict v = JudgeFreshness(published, expires, seen, now);
  FUZZ_CHECK(v.reason.empty() == (v.freshness == TFreshness::Fresh));
  const bool wellFormed =
      (!published || ParseListDate(*published)) && (!expires || ParseListDate(*expires));
  FUZZ_CHECK(wellFormed == (v.freshness != TFreshness::Malformed));
  if (!wellFormed) return 0;
  FUZZ_CHECK(v.published == (published ? ParseListDate(*published) : std::nullopt));
  if (v.freshness == TFreshness::Fresh) {
    FUZZ_CHECK(!expires || now < *ParseListDate(*expires));
    FUZZ_CHECK(!seen || (v.published && *v.published >= *seen));
  }
  if (v.freshness == TFreshness::Expired) FUZZ_CHECK(expires && now >= *ParseListDate(*expires));
  if (v.freshness == TFreshness::Older) FUZZ_CHECK(seen && (!v.published || *v.published < *seen));
  return 0;
}
