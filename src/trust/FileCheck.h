#pragma once
// What an update list may promise about a file: its size (SIZEn) and its SHA-256 (SHA256n).
#include <cstdint>
#include <optional>
#include <string>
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

// What an entry's SIZEn and SHA256n (empty when not given) make of it: bound by both when both
// are valid; not bound when neither is given, or only the size, which alone proves nothing;
// otherwise at fault, since a hash that is given must be checked and a value that is malformed
// is a mistake in the list.
struct TListedCheck {
  std::optional<TFileCheck> check;
  std::string fault;  // why the entry cannot be taken, naming its keys by `index`; empty if it can
};
TListedCheck ReadListedCheck(std::string_view sizeText, std::string_view sha256Text,
                             const std::string& index);
