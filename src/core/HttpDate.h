#pragma once
// HTTP's dates (Date, Last-Modified) in the three forms a recipient must read, and when a
// Last-Modified can tell two copies of a file apart.
#include <cstdint>
#include <optional>
#include <string_view>

// The UTC seconds of "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" (a
// two-digit year below 70 is 20YY) or "Sun Nov  6 08:49:37 1994"; nothing for any other text.
std::optional<std::int64_t> ParseHttpDate(std::string_view text);

// A file time has one-second steps, so a copy replaced in the second its Last-Modified names
// keeps that Last-Modified: only one at least a second before the response's Date tells the
// copy that was sent from any later one. False when either date is missing or unreadable.
bool LastModifiedTellsCopiesApart(std::string_view lastModified, std::string_view date);
