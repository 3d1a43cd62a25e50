#pragma once
// The text of the updater's state file: lines "KEY=VALUE", each ended by '\n'.
#include <optional>
#include <string>
#include <string_view>

// The value of `key`'s line; nothing when no line has it or the text does not end a line.
std::optional<std::string> StateValue(std::string_view text, std::string_view key);
// The text with `key`'s line holding `value`: in place where it is, else added at the end. Any
// text after the last '\n' is no line of ours and is dropped.
std::string WithStateValue(std::string_view text, std::string_view key, std::string_view value);
// The text without `key`'s line.
std::string WithoutStateValue(std::string_view text, std::string_view key);
// The text without the lines of `key` and of every "key.NAME".
std::string WithoutStateKeys(std::string_view text, std::string_view key);
