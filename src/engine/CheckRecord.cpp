/*
 * Keeps one check's answer in a small text file: five KEY=value lines, a blank line, then the
 * printed output unchanged. Reading is strict, so a record that departs from this layout counts as
 * none. AnswersCheck touches no file; it decides whether a record that was read still fits the
 * question asked.
 */
#include "engine/CheckRecord.h"

#include <charconv>
#include <string_view>

#include "core/ListDate.h"
#include "core/NotesText.h"
#include "core/StateFileName.h"
#include "engine/RunFiles.h"

namespace {

// The header lines, then the output, which holds at most a few lines and the notes.
constexpr std::size_t kMaxRecordSize = kMaxNotesSize + 16 * 1024;

// In file order: ReadCheckRecord matches line i against key i and later takes values[0] as the
// date and values[4] as the exit code. WriteCheckRecord must write the same order.
constexpr std::string_view kKeys[] = {"CHECKED=", "ADDRESS=", "VERSION=", "ASKED=", "EXIT="};

// The next line of `text` from `at` without its line feed; false at the end or without one.
bool NextLine(std::string_view text, std::size_t& at, std::string_view& line) {
  const std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) return false;
  line = text.substr(at, end - at);
  at = end + 1;
  return true;
}

// The number must fill the whole text: "0" passes, while "", "0 " and "+1" fail.
bool ParseInt(std::string_view text, int& value) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

std::optional<TCheckRecord> ReadCheckRecord(TRunFiles& files, const std::string& appPath) {
  const std::optional<std::string> text =
      files.ReadSmallFile(appPath + kCheckFileName, kMaxRecordSize);
  if (!text) return std::nullopt;
  // These views point into `text`, which must outlive them.
  std::string_view values[std::size(kKeys)];
  std::size_t at = 0;
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    std::string_view line;
    if (!NextLine(*text, at, line) || !line.starts_with(kKeys[i])) return std::nullopt;
    values[i] = line.substr(kKeys[i].size());
  }
  std::string_view blank;
  if (!NextLine(*text, at, blank) || !blank.empty()) return std::nullopt;
  TCheckRecord r;
  const std::optional<std::int64_t> checked = ParseListDate(values[0]);
  if (!checked || !ParseInt(values[4], r.exitCode)) return std::nullopt;
  r.checked = *checked;
  r.address = values[1];
  r.version = values[2];
  r.asked = values[3];
  // The rest is taken unsplit, so the output may hold line feeds and blank lines of its own.
  r.output = text->substr(at);
  return r;
}

void WriteCheckRecord(TRunFiles& files, const std::string& appPath, const TCheckRecord& record) {
  const std::string text = "CHECKED=" + FormatListDate(record.checked) +
                           "\nADDRESS=" + record.address + "\nVERSION=" + record.version +
                           "\nASKED=" + record.asked + "\nEXIT=" + std::to_string(record.exitCode) +
                           "\n\n" + record.output;
  files.WriteWhole(appPath + kCheckFileName, appPath + kCheckWorkFileName, text);
}

bool AnswersCheck(const TCheckRecord& record, std::int64_t now, std::int64_t hours,
                  const std::string& address, const std::string& version,
                  const std::string& asked) {
  // With `hours` 2 the limit is 7200 seconds: an age of 7199 answers, 7200 does not, and 0 hours
  // never does.
  const std::int64_t age = now - record.checked;
  return age >= 0 && age < hours * 3600 && record.address == address && record.version == version &&
         record.asked == asked;
}
