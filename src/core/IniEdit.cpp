#include "core/IniEdit.h"

#include <optional>

#include "core/Ascii.h"

namespace {

struct TLine {
  std::size_t begin = 0;
  std::size_t end = 0;   // before its line end
  std::size_t next = 0;  // after its line end
};

TLine LineAt(std::string_view text, std::size_t begin) {
  const std::size_t lf = text.find('\n', begin);
  TLine line{begin, lf == std::string_view::npos ? text.size() : lf,
             lf == std::string_view::npos ? text.size() : lf + 1};
  if (line.end > begin && text[line.end - 1] == '\r') --line.end;
  return line;
}

std::optional<std::string_view> SectionName(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

bool IsKey(std::string_view line, std::string_view key) {
  const std::size_t equals = line.find('=');
  return !line.empty() && line.front() != ';' && equals != std::string_view::npos &&
         EqualsIgnoringAsciiCase(Trim(line.substr(0, equals)), key);
}

}  // namespace

std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
  const std::string eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const std::string entry = std::string(key) + "=" + std::string(value);
  std::optional<std::size_t> sectionEnd;  // after the header line of the first such section
  for (std::size_t at = 0; at < text.size();) {
    const TLine line = LineAt(text, at);
    at = line.next;
    std::string_view content = Trim(text.substr(line.begin, line.end - line.begin));
    if (line.begin == 0 && content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    if (const auto name = SectionName(content)) {
      if (sectionEnd) break;  // the first section of the name ended without the key
      if (EqualsIgnoringAsciiCase(*name, section)) sectionEnd = line.next;
      continue;
    }
    if (sectionEnd && IsKey(content, key))
      return std::string(text.substr(0, line.begin)) + entry + std::string(text.substr(line.end));
  }
  std::string head(text);
  if (sectionEnd) {
    const bool ended = *sectionEnd > 0 && text[*sectionEnd - 1] == '\n';
    return std::string(text.substr(0, *sectionEnd)) + (ended ? "" : eol) + entry + eol +
           std::string(text.substr(*sectionEnd));
  }
  if (!head.empty() && !head.ends_with('\n')) head += eol;
  return head + "[" + std::string(section) + "]" + eol + entry + eol;
}
