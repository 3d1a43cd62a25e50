#pragma once
// Standard base64 (RFC 4648, with padding), decoded strictly.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The bytes `text` encodes, or nullopt unless it is the one canonical encoding of them: only the
// standard alphabet, a length that is a multiple of four, '=' only as the padding at the end,
// and zero in the bits the padding leaves over. No blanks or line breaks are skipped.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);
