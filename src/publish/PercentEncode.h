#pragma once
#include <string>
#include <string_view>

// Every byte but the unreserved characters of RFC 3986 (letters, digits, '-', '.', '_', '~')
// as "%XX" with upper-case hex digits.
std::string PercentEncode(std::string_view text);
