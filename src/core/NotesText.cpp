/*
 * Decodes the text and names the first forbidden control character, looking at code points because
 * a byte such as 0x9B may be part of a longer character.
 */
#include "core/NotesText.h"

#include <optional>

#include "core/Utf8.h"

std::string NotesTextFault(std::string_view text) {
  const std::optional<std::u32string> points = DecodeUtf8(text);
  if (!points) return "the notes are not valid UTF-8";
  for (const char32_t c : *points) {
    const bool c0 = c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r';
    const bool c1 = c >= 0x7f && c <= 0x9f;  // DEL and C1: 0x9B begins an escape too
    if (c0 || c1) {
      // Both ranges end by 0x9F, so two digits suffice: 0x1B gives U+001B.
      constexpr char kHex[] = "0123456789ABCDEF";
      return std::string("the notes hold the control character U+00") + kHex[c >> 4] +
             kHex[c & 0xf];
    }
  }
  return {};
}
