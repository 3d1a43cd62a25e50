#pragma once
#include <string>
#include <string_view>

// The INI text with the value of [section] key replaced by `value`, by the reader's rules:
// names match without regard to ASCII case and only the first section of that name and its
// first such key count. A missing key is added at the top of that section, a missing section
// at the end. Everything else is kept byte for byte, line ends included.
std::string WithIniValue(std::string_view ini, std::string_view section, std::string_view key,
                         std::string_view value);
// The same for [INFO] VERSION.
std::string WithInfoVersion(std::string_view ini, std::string_view version);
