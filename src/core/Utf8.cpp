// Strict UTF-8 decoding, as RFC 3629 defines the valid forms.
#include "core/Utf8.h"

namespace {

struct TLead {
  int length;        // bytes in the sequence
  char32_t bits;     // the lead byte's payload
  char32_t minimum;  // the smallest code point the length may carry
};

std::optional<TLead> ReadLead(unsigned char byte) {
  if (byte < 0x80) return TLead{1, byte, 0};
  if ((byte & 0xE0) == 0xC0) return TLead{2, byte & 0x1Fu, 0x80};
  if ((byte & 0xF0) == 0xE0) return TLead{3, byte & 0x0Fu, 0x800};
  if ((byte & 0xF8) == 0xF0) return TLead{4, byte & 0x07u, 0x10000};
  return std::nullopt;
}

bool IsScalar(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

}  // namespace

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = ReadLead(static_cast<unsigned char>(text[i]));
    if (!lead || text.size() - i < static_cast<std::size_t>(lead->length)) return std::nullopt;
    char32_t c = lead->bits;
    for (int k = 1; k < lead->length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3Fu);
    }
    if (c < lead->minimum || !IsScalar(c)) return std::nullopt;
    out.push_back(c);
    i += lead->length;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  return DecodeUtf8(text).has_value();
}

std::string EncodeUtf8(std::u32string_view points) {
  std::string out;
  for (const char32_t c : points) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const int length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    static constexpr unsigned char kLeadMarks[] = {0, 0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(kLeadMarks[length] | (c >> (6 * (length - 1))));
    for (int k = length - 2; k >= 0; --k) out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
  }
  return out;
}
