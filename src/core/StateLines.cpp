#include "core/StateLines.h"

namespace {

// Whole lines only: a file cut after its last line break holds no half line that counts.
std::string_view WholeLines(std::string_view text) {
  const std::size_t last = text.rfind('\n');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// Where `key`'s line begins, or npos.
std::size_t LineOf(std::string_view lines, std::string_view key) {
  for (std::size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1) {
    const std::string_view line = lines.substr(at);
    if (line.starts_with(key) && line.substr(key.size()).starts_with('=')) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string> StateValue(std::string_view text, std::string_view key) {
  const std::string_view lines = WholeLines(text);
  const std::size_t at = LineOf(lines, key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t begin = at + key.size() + 1;
  return std::string(lines.substr(begin, lines.find('\n', begin) - begin));
}

std::string WithStateValue(std::string_view text, std::string_view key, std::string_view value) {
  const std::string_view lines = WholeLines(text);
  const std::string line = std::string(key) + "=" + std::string(value) + "\n";
  const std::size_t at = LineOf(lines, key);
  if (at == std::string_view::npos) return std::string(lines) + line;
  const std::size_t end = lines.find('\n', at) + 1;
  return std::string(lines.substr(0, at)) + line + std::string(lines.substr(end));
}

std::string WithoutStateValue(std::string_view text, std::string_view key) {
  const std::string_view lines = WholeLines(text);
  const std::size_t at = LineOf(lines, key);
  if (at == std::string_view::npos) return std::string(lines);
  const std::size_t end = lines.find('\n', at) + 1;
  return std::string(lines.substr(0, at)) + std::string(lines.substr(end));
}

std::string WithoutStateKeys(std::string_view text, std::string_view key) {
  const std::string_view lines = WholeLines(text);
  std::string kept;
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find('\n', at) + 1;
    const std::string_view line = lines.substr(at, end - at);
    const std::string_view rest = line.starts_with(key) ? line.substr(key.size()) : line;
    const bool named = line.starts_with(key) && (rest.starts_with('=') || rest.starts_with('.'));
    if (!named) kept += line;
    at = end;
  }
  return kept;
}
