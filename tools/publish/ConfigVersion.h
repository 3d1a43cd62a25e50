#pragma once
#include <string>
#include <string_view>

// The INI text with the value of [INFO] VERSION replaced by `version`, by the reader's rules:
// names match without regard to ASCII case and only the first [INFO] section and its first
// VERSION key count. A missing key is added at the top of that section, a missing section at
// the end. Everything else is kept byte for byte, line ends included.
std::string WithInfoVersion(std::string_view ini, std::string_view version);
