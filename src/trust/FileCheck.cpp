/*
 * Turns the size and hash texts of a list entry into numbers and bytes. The parsers take the whole
 * text or return nullopt, so a partly valid value is never used. ReadListedCheck tries both
 * together first and parses them singly only after that fails, to find which one to name in the
 * fault.
 */
#include "trust/FileCheck.h"

#include <limits>

#include "core/Ascii.h"

std::optional<std::int64_t> ParseFileSize(std::string_view text) {
  if (text.empty()) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a next
    // digit 7 gives exactly the maximum and passes; an 8 lowers the bound to 922337203685477579
    // and is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<TSha256Digest> ParseSha256(std::string_view text) {
  TSha256Digest digest{};
  // This also keeps the index 2 * i + 1 below inside the text.
  if (text.size() != digest.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = HexDigitValue(text[2 * i]);
    const int low = HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

std::optional<TFileCheck> ParseFileCheck(std::string_view sizeText, std::string_view sha256Text) {
  const auto size = ParseFileSize(sizeText);
  const auto sha256 = ParseSha256(sha256Text);
  if (!size || !sha256) return std::nullopt;
  return TFileCheck{*size, *sha256};
}

TListedCheck ReadListedCheck(std::string_view sizeText, std::string_view sha256Text,
                             const std::string& index) {
  TListedCheck listed;
  listed.check = ParseFileCheck(sizeText, sha256Text);
  if (listed.check) return listed;
  // A list's value may run to its whole 1 MiB; its start says enough.
  // Appended piece by piece: "\"" + std::string(...) trips GCC 12's -Wrestrict at -O3.
  const auto quoted = [](std::string_view text) {
    return std::string("\"").append(text.substr(0, 80)).append(text.size() > 80 ? "...\"" : "\"");
  };
  // A valid size without a hash matches no branch, so both check and fault stay empty.
  if (!sizeText.empty() && !ParseFileSize(sizeText))
    listed.fault = "SIZE" + index + " " + quoted(sizeText) + " is not a number of bytes";
  else if (!sha256Text.empty() && !ParseSha256(sha256Text))
    listed.fault = "SHA256" + index + " " + quoted(sha256Text) + " is not 64 hex digits";
  else if (!sha256Text.empty())
    listed.fault = "SHA256" + index + " is given without SIZE" + index +
                   ", and a hash is checked only together with its size";
  return listed;
}
