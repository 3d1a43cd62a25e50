/*
 * Writes text as JSON string literals. Text that is valid UTF-8 as a whole goes straight to
 * escaping; other text is repaired first, so that the escaper only ever copies valid sequences.
 */
#include "core/JsonText.h"

#include <cstdio>

#include "core/Utf8.h"

namespace {

std::string Escaped(std::string_view valid) {
  std::string out = "\"";
  for (const char c : valid) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Each byte that starts no valid sequence becomes U+FFFD.
std::string Repaired(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    // A sequence broken off by the end of the text comes out shorter than `length` and fails the
    // size test.
    const std::string_view piece = text.substr(i, length);
    if (piece.size() == length && IsValidUtf8(piece)) {
      out += piece;
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is passed over, so that a good character after a bad lead survives: C3 41
      // gives U+FFFD, then A.
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string JsonString(std::string_view text) {
  return Escaped(IsValidUtf8(text) ? std::string(text) : Repaired(text));
}

std::string JsonStringOrNull(const std::optional<std::string>& text) {
  return text ? JsonString(std::string_view(*text)) : "null";
}
