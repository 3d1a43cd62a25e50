#pragma once
// How the bytes of Config.ini or an update list are to be read, as a vendor's editor wrote them.
#include <string_view>

enum class TTextEncoding {
  Utf8,     // valid UTF-8, with or without a byte order mark
  Utf16Le,  // after the mark FF FE
  Utf16Be,  // after the mark FE FF
  Ansi,     // anything else: the system's ANSI code page (936 on a Chinese Windows)
};

struct TTextChoice {
  TTextEncoding encoding;
  std::string_view body;  // the bytes after any byte order mark
};

// Valid UTF-8 first, since a UTF-8 text with Chinese in it is seldom also valid GBK by chance
// and ASCII is both; then UTF-16 by its mark; then ANSI. A UTF-8 mark before bytes that are
// not UTF-8 is no UTF-8 text, so the whole of it goes to the ANSI code page.
TTextChoice ChooseTextEncoding(std::string_view bytes);

const char* EncodingName(TTextEncoding encoding);
