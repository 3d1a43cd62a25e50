#include "core/IniFile.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "core/Ascii.h"
#include "core/Utf8Path.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::atomic<TIniTextDecoder> decoder{nullptr};  // set by the platform, read by any thread

// The file's text to read lines from: the file itself, or all of it decoded.
std::unique_ptr<std::istream> OpenText(const std::string& path) {
  auto file = std::make_unique<std::ifstream>(Utf8Path(path), std::ios::binary);
  const TIniTextDecoder decode = decoder.load();
  if (!*file || !decode) return file;
  const std::string bytes((std::istreambuf_iterator<char>(*file)),
                          std::istreambuf_iterator<char>());
  std::optional<std::string> text = decode(bytes);
  return std::make_unique<std::istringstream>(text ? std::move(*text) : bytes);
}

std::string_view Unquote(std::string_view value) {
  const bool quoted = value.size() >= 2 && value.front() == value.back() &&
                      (value.front() == '"' || value.front() == '\'');
  return quoted ? value.substr(1, value.size() - 2) : value;
}

// The name of a "[name]" header, or nullopt when the line is not one. Text after ']' is ignored.
std::optional<std::string_view> SectionName(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// Strips the line end and surrounding blanks, and the BOM when this is the file's first line.
std::string_view CleanLine(std::string_view line, bool firstLine) {
  if (firstLine && line.starts_with(kUtf8Bom)) line.remove_prefix(kUtf8Bom.size());
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return Trim(line);
}

// Reads line by line and stops at the first matching key or at the end of the first matching
// section, so early keys of a large file cost little. nullopt means the key is absent.
std::optional<std::string> FindValue(std::istream& in, std::string_view section,
                                     std::string_view key) {
  std::string buffer;
  bool inSection = false;
  for (bool first = true; std::getline(in, buffer); first = false) {
    const std::string_view line = CleanLine(buffer, first);
    if (line.empty() || line.front() == ';') continue;
    if (const auto name = SectionName(line)) {
      if (inSection) return std::nullopt;  // later sections of the same name never count
      inSection = EqualsIgnoringAsciiCase(*name, section);
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!inSection || equals == std::string_view::npos) continue;
    if (EqualsIgnoringAsciiCase(Trim(line.substr(0, equals)), key)) {
      return std::string(Unquote(Trim(line.substr(equals + 1))));
    }
  }
  return std::nullopt;
}

std::optional<std::string> FindValue(const std::string& path, std::string_view section,
                                     std::string_view key) {
  const std::unique_ptr<std::istream> in = OpenText(path);
  if (!*in) return std::nullopt;
  return FindValue(*in, section, key);
}

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

std::string ValueKey(std::string_view section, std::string_view key) {
  return Folded(section) + '\n' + Folded(key);
}

}  // namespace

std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key) {
  return FindValue(path, section, key).value_or(std::string());
}

std::optional<std::string> FindIniString(const std::string& path, const std::string& section,
                                         const std::string& key) {
  return FindValue(path, section, key);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  return FindValue(path_, section, key).value_or(defaultValue);
}

void SetIniTextDecoder(TIniTextDecoder d) {
  decoder = d;
}

TMemIniFile::TMemIniFile(const std::string& path) {
  const std::unique_ptr<std::istream> text = OpenText(path);
  std::istream& in = *text;
  std::set<std::string> seen;  // only the first section of a name counts, as in FindValue
  std::optional<std::string> section;
  std::string buffer;
  for (bool first = true; in && std::getline(in, buffer); first = false) {
    const std::string_view line = CleanLine(buffer, first);
    if (line.empty() || line.front() == ';') continue;
    if (const auto name = SectionName(line)) {
      section =
          seen.insert(Folded(*name)).second ? std::optional(std::string(*name)) : std::nullopt;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!section || equals == std::string_view::npos) continue;
    // The first key of a name wins.
    values_.emplace(ValueKey(*section, Trim(line.substr(0, equals))),
                    std::string(Unquote(Trim(line.substr(equals + 1)))));
  }
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
  const auto found = values_.find(ValueKey(section, key));
  return found == values_.end() ? defaultValue : found->second;
}
