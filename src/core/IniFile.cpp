#include "core/IniFile.h"

#include <optional>
#include <set>
#include <string_view>

#include "core/Ascii.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Hands out the text's lines in turn, without their '\n', as std::getline does.
class TLines {
 public:
  explicit TLines(std::string_view text) : rest_(text) {}
  bool Next(std::string_view& line) {
    if (done_) return false;
    const std::size_t end = rest_.find('\n');
    line = rest_.substr(0, end);
    if (end == std::string_view::npos) {
      done_ = true;
      return !line.empty();  // a last line without '\n', never an empty one after the last '\n'
    }
    rest_.remove_prefix(end + 1);
    done_ = rest_.empty();
    return true;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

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
std::optional<std::string> FindValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
  TLines lines(text);
  std::string_view buffer;
  bool inSection = false;
  for (bool first = true; lines.Next(buffer); first = false) {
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

std::optional<std::string> FindValue(const TIniSource& source, const std::string& path,
                                     std::string_view section, std::string_view key) {
  const std::optional<std::string> text = source.ReadIniText(path);
  if (!text) return std::nullopt;
  return FindValue(*text, section, key);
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

std::string DecodedIniText(std::string bytes, TIniTextDecoder decode) {
  if (!decode) return bytes;
  std::optional<std::string> text = decode(bytes);
  return text ? std::move(*text) : bytes;
}

std::string ReadIniString(const TIniSource& source, const std::string& path,
                          const std::string& section, const std::string& key) {
  return FindValue(source, path, section, key).value_or(std::string());
}

std::optional<std::string> FindIniString(const TIniSource& source, const std::string& path,
                                         const std::string& section, const std::string& key) {
  return FindValue(source, path, section, key);
}

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
  return FindValue(text, section, key);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  return FindValue(source_, path_, section, key).value_or(defaultValue);
}

TMemIniFile::TMemIniFile(const TIniSource& source, const std::string& path) {
  const std::string text = source.ReadIniText(path).value_or(std::string());
  TLines lines(text);
  std::set<std::string> seen;  // only the first section of a name counts, as in FindValue
  std::optional<std::string> section;
  std::string_view buffer;
  for (bool first = true; lines.Next(buffer); first = false) {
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
