/*
 * Turns a run's record into lines of text and back, and reads or replaces the file through
 * TRunFiles. RecordText and ParseRecord share the prefixes below, so a change to one of them
 * changes both directions at once. A line that does not parse costs only its own entry, and the
 * rest of the record is still used.
 */
#include "engine/RunRecord.h"

#include "core/StateFileName.h"
#include "engine/RunFiles.h"

namespace {

// 256 entries of long names fit many times over; names carried over from earlier runs add few.
constexpr std::size_t kMaxRecordSize = std::size_t{4} << 20;

// The trailing space is part of this prefix and of kFile, since a line is cut by the prefix's
// length; "landed" has to match its whole line.
constexpr std::string_view kVersion = "version ";
constexpr std::string_view kLanded = "landed";
constexpr std::string_view kFile = "file ";

// "file SHA256 SIZE NAME": the hash and the size are "-" together, or both valid.
std::optional<TRecordedEntry> ParseFileLine(std::string_view rest) {
  const std::size_t first = rest.find(' ');
  // The name is all that follows the second space, so it may hold spaces itself: "- - a b.txt"
  // gives "a b.txt". An empty name is refused.
  const std::size_t second = first == std::string_view::npos ? first : rest.find(' ', first + 1);
  if (second == std::string_view::npos || second + 1 >= rest.size()) return std::nullopt;
  const std::string_view hash = rest.substr(0, first);
  const std::string_view size = rest.substr(first + 1, second - first - 1);
  TRecordedEntry entry{std::string(rest.substr(second + 1)), std::nullopt};
  if (hash == "-" && size == "-") return entry;
  const auto sha256 = ParseSha256(hash);
  const auto bytes = ParseFileSize(size);
  // A malformed hash or size drops the entry rather than leaving it unbound.
  if (!sha256 || !bytes) return std::nullopt;
  entry.check = TFileCheck{*bytes, *sha256};
  return entry;
}

}  // namespace

const TRecordedEntry* TRunRecord::Find(const std::string& name) const {
  // Of two entries with the same name the first is found. The pointer holds only as long as
  // entries is not changed.
  for (const TRecordedEntry& entry : entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

std::string RecordText(const TRunRecord& record) {
  std::string text = std::string(kVersion) + record.version + "\n";
  if (record.landed) text += std::string(kLanded) + "\n";
  for (const TRecordedEntry& entry : record.entries) {
    text += kFile;
    text += entry.check ? ToHex(entry.check->sha256) + " " + std::to_string(entry.check->size)
                        : std::string("- -");
    text += " " + entry.name + "\n";
  }
  return text;
}

TRunRecord ParseRecord(std::string_view text) {
  TRunRecord record;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a line feed is still read: substr cuts npos down to what is left, but
    // remove_prefix does not, so the size is given here.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with(kVersion)) {
      record.version = std::string(line.substr(kVersion.size()));
    } else if (line == kLanded) {
      record.landed = true;
    } else if (line.starts_with(kFile)) {
      if (auto entry = ParseFileLine(line.substr(kFile.size())))
        record.entries.push_back(std::move(*entry));
    }
  }
  return record;
}

std::optional<TRunRecord> ReadRunRecord(TRunFiles& files, const std::string& appPath) {
  const auto text = files.ReadSmallFile(appPath + kEntriesFileName, kMaxRecordSize);
  if (!text) return std::nullopt;
  return ParseRecord(*text);
}

void WriteRunRecord(TRunFiles& files, const std::string& appPath, const TRunRecord& record) {
  files.WriteWhole(appPath + kEntriesFileName, appPath + kEntriesWorkFileName, RecordText(record));
}
