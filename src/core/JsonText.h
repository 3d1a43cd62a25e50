#pragma once
// Values written as JSON text, for hosts that read the updater's answers with a parser.
#include <optional>
#include <string>
#include <string_view>

// `text` as a JSON string, quotes included: '"', '\' and control characters escaped; bytes that
// are not UTF-8 become U+FFFD, so that the output is always valid JSON.
std::string JsonString(std::string_view text);
// The same, or null for nothing.
std::string JsonStringOrNull(const std::optional<std::string>& text);
