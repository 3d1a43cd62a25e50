#include "publish/ConfigVersion.h"

#include <optional>
#include <vector>

#include "core/Ascii.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Lines with their line ends, so that joining them gives the text back.
std::vector<std::string_view> SplitKeepingEnds(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

// The line as the reader sees it: without its end, blanks, and the BOM of the first line.
std::string_view Clean(std::string_view line, bool first) {
  if (first && line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return Trim(line);
}

std::optional<std::string_view> SectionName(std::string_view line) {
  if (!line.starts_with('[')) return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

bool IsKey(std::string_view line, std::string_view key) {
  const std::size_t equals = line.find('=');
  return equals != std::string_view::npos &&
         EqualsIgnoringAsciiCase(Trim(line.substr(0, equals)), key);
}

}  // namespace

std::string WithInfoVersion(std::string_view ini, std::string_view version) {
  return WithIniValue(ini, "INFO", "VERSION", version);
}

std::string WithIniValue(std::string_view ini, std::string_view section, std::string_view key,
                         std::string_view value) {
  const std::string eol = ini.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const std::string entry = std::string(key) + "=" + std::string(value) + eol;
  const std::vector<std::string_view> lines = SplitKeepingEnds(ini);
  std::optional<std::size_t> headerEnd;  // index of the line after the section's first header
  std::optional<std::size_t> keyLine;
  for (std::size_t i = 0; i < lines.size() && !keyLine; ++i) {
    const std::string_view line = Clean(lines[i], i == 0);
    if (line.empty() || line.front() == ';') continue;
    if (const auto name = SectionName(line)) {
      if (headerEnd) break;  // the first such section has ended without the key
      if (EqualsIgnoringAsciiCase(*name, section)) headerEnd = i + 1;
      continue;
    }
    if (headerEnd && IsKey(line, key)) keyLine = i;
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (keyLine == i) {
      // A key line without its own end was the file's last line; keep it that way.
      out += lines[i].ends_with('\n') ? entry : entry.substr(0, entry.size() - eol.size());
      continue;
    }
    if (!keyLine && headerEnd == i) out += entry;
    out += lines[i];
  }
  if (!keyLine && headerEnd == lines.size()) {
    if (!out.empty() && !out.ends_with('\n')) out += eol;
    out += entry;
  }
  if (!headerEnd) {
    if (!out.empty() && !out.ends_with('\n')) out += eol;
    // Appended piece by piece: "[" + std::string(...) trips GCC 12's -Wrestrict at -O3.
    out.append("[").append(section).append("]").append(eol).append(entry);
  }
  return out;
}
