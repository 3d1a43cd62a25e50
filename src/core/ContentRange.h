#pragma once
// The Content-Range of a 206 answer to "Range: bytes=N-".
#include <cstdint>
#include <optional>
#include <string_view>

// True when `value` says the body holds the bytes from `from` to the end of a file of `total`
// bytes: "bytes FROM-LAST/TOTAL" with LAST = TOTAL - 1 (a total of "*" is taken on trust).
bool RangeContinuesAt(std::string_view value, int64_t from, int64_t total);
// Where the body ends when `value` says it holds the bytes from `from` on, all or some of the
// rest of a file of `total` bytes: "bytes FROM-LAST/TOTAL" with LAST < TOTAL (or "/*").
// nullopt for anything else.
std::optional<int64_t> RangeEndFrom(std::string_view value, int64_t from, int64_t total);
