#pragma once
// What an update list may promise about a file: its size (SIZEn) and its SHA-256 (SHA256n).
#include <cstdint>
#include <optional>
#include <string_view>

#include "trust/Sha256.h"

struct TFileCheck {
  std::int64_t size = 0;  // never negative
  TSha256Digest sha256{};
};

// Decimal digits only (no sign, no blanks), with a value that fits in int64.
std::optional<std::int64_t> ParseFileSize(std::string_view text);
// Exactly 64 hex digits, of either case.
std::optional<TSha256Digest> ParseSha256(std::string_view text);
// Both values, or nullopt when either is missing or malformed.
std::optional<TFileCheck> ParseFileCheck(std::string_view sizeText, std::string_view sha256Text);
