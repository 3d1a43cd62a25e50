// Case folding for comparing names as a Windows file system does.
#include "core/WindowsCase.h"

namespace {

bool In(char32_t c, char32_t first, char32_t last) {
  return c >= first && c <= last;
}

// Blocks where capital and small letter alternate; `smallIsOdd` says which of the pair is small.
char32_t PairUpcase(char32_t c, bool smallIsOdd) {
  const bool odd = (c & 1u) != 0;
  return odd == smallIsOdd ? c - 1 : c;
}

char32_t LatinUpcase(char32_t c) {
  if (In(c, U'a', U'z')) return c - 0x20;
  if (In(c, 0xE0, 0xFE) && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (In(c, 0x100, 0x137) && c != 0x130 && c != 0x131) return PairUpcase(c, true);
  if (In(c, 0x139, 0x148) || In(c, 0x179, 0x17E)) return PairUpcase(c, false);
  if (In(c, 0x14A, 0x177)) return PairUpcase(c, true);
  return c;
}

char32_t GreekUpcase(char32_t c) {
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (In(c, 0x3B1, 0x3CB)) return c - 0x20;
  if (c == 0x3AC) return 0x386;
  if (In(c, 0x3AD, 0x3AF)) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (In(c, 0x3CD, 0x3CE)) return c - 0x3F;
  return c;
}

char32_t CyrillicUpcase(char32_t c) {
  if (In(c, 0x430, 0x44F)) return c - 0x20;
  if (In(c, 0x450, 0x45F)) return c - 0x50;
  if (In(c, 0x460, 0x481) || In(c, 0x48A, 0x4BF) || In(c, 0x4D0, 0x52F)) return PairUpcase(c, true);
  if (In(c, 0x4C1, 0x4CE)) return PairUpcase(c, false);
  if (c == 0x4CF) return 0x4C0;
  return c;
}

char32_t SymbolUpcase(char32_t c) {
  if (In(c, 0x2170, 0x217F)) return c - 0x10;  // small Roman numerals
  if (In(c, 0x24D0, 0x24E9)) return c - 0x1A;  // circled small letters
  if (In(c, 0xFF41, 0xFF5A)) return c - 0x20;  // fullwidth small letters
  return c;
}

}  // namespace

char32_t UpcaseLikeWindows(char32_t c) {
  if (c < 0x250) return LatinUpcase(c);
  if (In(c, 0x370, 0x3FF)) return GreekUpcase(c);
  if (In(c, 0x400, 0x52F)) return CyrillicUpcase(c);
  return SymbolUpcase(c);
}

std::u32string UpcaseLikeWindows(std::u32string text) {
  for (char32_t& c : text) c = UpcaseLikeWindows(c);
  return text;
}
