#pragma once
// One value set in INI text that a person also edits: every other byte stays as it was.
#include <string>
#include <string_view>

// The text with `key` of `section` holding `value`: the first such key of the first such
// section (the one a reader finds) is rewritten in place; without one, the key is added at the
// head of that section, or a new section at the end. New lines take the text's line ends.
std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value);
