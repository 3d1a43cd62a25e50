// The input's first line is the query "section|key" (split at the first '|'); the rest is the
// INI file, kept in memory and read back by its path, as a run reads it through its files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "Check.h"
#include "core/IniFile.h"

namespace {

// No value can hold a line break, so this default tells an absent key from an empty value.
const std::string kAbsent = "\n";
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

const std::string iniPath = "/fuzz/Config.ini";

// The one file there is, as the last WriteFile left it.
std::string oneText;
const TIniSource files([](const std::string& path) -> std::optional<std::string> {
  FUZZ_CHECK(path == iniPath);
  return oneText;
});

void WriteFile(std::string_view content) {
  oneText = std::string(content);
}

std::string Read(const std::string& section, const std::string& key) {
  return TIniFile(files, iniPath).ReadString(section, key, kAbsent);
}

std::string WithAsciiCase(std::string text, bool upper) {
  for (char& c : text) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// True when some line holds an '=' followed, somewhere after it, by value.
bool FoundAfterEquals(std::string_view content, std::string_view value) {
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    const std::string_view line = content.substr(0, end);
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos && line.find(value, equals + 1) != std::string_view::npos)
      return true;
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 1);
  }
  return false;
}

// True when folded text holds folded part: the probe section must not already be in the file.
bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view part) {
  return WithAsciiCase(std::string(text), false).find(WithAsciiCase(std::string(part), false)) !=
         std::string::npos;
}

bool HasOuterBlank(std::string_view name) {
  return !name.empty() && (kBlanks.find(name.front()) != std::string_view::npos ||
                           kBlanks.find(name.back()) != std::string_view::npos);
}

// Names no line can give: lines are trimmed, a section name ends at the first ']', a key ends at
// the first '=', and a line starting with ';' is a comment.
bool Findable(std::string_view section, std::string_view key) {
  return !HasOuterBlank(section) && section.find(']') == std::string_view::npos &&
         !HasOuterBlank(key) && key.find('=') == std::string_view::npos && !key.starts_with(';');
}

std::string WithCrlf(std::string_view content) {
  std::string out;
  for (const char c : content) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = std::min(input.find('\n'), input.size());
  const std::string_view query = input.substr(0, lineEnd);
  const std::string_view content = input.substr(std::min(lineEnd + 1, input.size()));
  const std::size_t bar = std::min(query.find('|'), query.size());
  const std::string section(query.substr(0, bar));
  const std::string key(query.substr(std::min(bar + 1, query.size())));

  WriteFile(content);
  const std::string found = Read(section, key);
  const std::string value = ReadIniString(files, iniPath, section, key);
  FUZZ_CHECK(found == kAbsent ? value.empty() : found == value);
  FUZZ_CHECK(value.find('\n') == std::string::npos);
  if (found != kAbsent) FUZZ_CHECK(FoundAfterEquals(content, value));
  if (!Findable(section, key)) FUZZ_CHECK(found == kAbsent);

  FUZZ_CHECK(Read(section, key) == found);
  FUZZ_CHECK(Read(WithAsciiCase(section, true), WithAsciiCase(key, true)) == found);
  FUZZ_CHECK(Read(WithAsciiCase(section, false), WithAsciiCase(key, false)) == found);

  // The first key found ends the search, so nothing written after it can change the answer.
  if (found != kAbsent) {
    WriteFile(std::string(content) + "\n[" + section + "]\n" + key + "=later\n");
    FUZZ_CHECK(Read(section, key) == found);
  }
  if (!content.starts_with(kUtf8Bom)) {
    WriteFile(std::string(kUtf8Bom) + std::string(content));
    FUZZ_CHECK(Read(section, key) == found);
  }
  if (content.find('\r') == std::string_view::npos) {
    WriteFile(WithCrlf(content));
    FUZZ_CHECK(Read(section, key) == found);
  }

  // Any text without a line break survives a quoted, padded, CRLF-ended entry, first in the file
  // behind a BOM, or last in a section of its own.
  const std::string probe = " PROBE-KEY\t= \"" + std::string(query) + "\" \t\r\n";
  WriteFile(std::string(kUtf8Bom) + "\t[ Probe-Section ]\r\n" + probe + std::string(content));
  FUZZ_CHECK(Read("probe-section", "probe-key") == query);
  if (!ContainsIgnoringAsciiCase(content, "probe-section")) {
    WriteFile(std::string(content) + "\n[PROBE-SECTION]\n" + probe);
    FUZZ_CHECK(Read("Probe-Section", "Probe-Key") == query);
  }
  // Only the first section of a name counts, whatever lies between it and a later one.
  if (!ContainsIgnoringAsciiCase(content, "probe-key")) {
    WriteFile("[Probe-Section]\n" + std::string(content) + "\n[PROBE-SECTION]\n" + probe);
    FUZZ_CHECK(Read("Probe-Section", "Probe-Key") == kAbsent);
  }
  return 0;
}
