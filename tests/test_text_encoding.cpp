// The encoding chosen for Config.ini and the update list, from their bytes alone.
#include <gtest/gtest.h>

#include <string>

#include "core/TextEncoding.h"

namespace {

// Runs a table of byte strings through ChooseTextEncoding and checks both the encoding it picks
// and the body it hands on. A leading FF FE or FE FF means UTF-16; otherwise bytes that are valid
// UTF-8 count as UTF-8, and what is left falls to the ANSI code page with its bytes unchanged.
TEST(TextEncoding, ChoosesUtf8ThenAMarkedUtf16ThenTheAnsiCodePage) {
  const struct {
    const char* what;
    std::string bytes;
    TTextEncoding encoding;
    // A mark is cut off only when its encoding is chosen: EF BB BF before [INFO] is dropped, but
    // before the GBK bytes D7 D4 it stays in the body.
    std::string body;
  } cases[] = {
      {"empty", "", TTextEncoding::Utf8, ""},
      {"ASCII", "[UPDATE]\r\n", TTextEncoding::Utf8, "[UPDATE]\r\n"},
      {"UTF-8", "VERSION=自动升级", TTextEncoding::Utf8, "VERSION=自动升级"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[INFO]", TTextEncoding::Utf8, "[INFO]"},
      {"the mark alone", "\xEF\xBB\xBF", TTextEncoding::Utf8, ""},
      {"GBK", "A=\xD7\xD4\xB6\xAF\xC9\xFD\xBC\xB6", TTextEncoding::Ansi,
       "A=\xD7\xD4\xB6\xAF\xC9\xFD\xBC\xB6"},
      {"a UTF-8 mark before GBK", "\xEF\xBB\xBF\xD7\xD4", TTextEncoding::Ansi,
       "\xEF\xBB\xBF\xD7\xD4"},
      {"a cut UTF-8 sequence", "a\xE8\x87", TTextEncoding::Ansi, "a\xE8\x87"},
      {"UTF-16 LE", std::string("\xFF\xFE[\0", 4), TTextEncoding::Utf16Le, std::string("[\0", 2)},
      {"UTF-16 BE", std::string("\xFE\xFF\0[", 4), TTextEncoding::Utf16Be, std::string("\0[", 2)},
      {"UTF-16 LE mark alone", "\xFF\xFE", TTextEncoding::Utf16Le, ""},
      {"UTF-16 without a mark is not guessed", std::string("[\0U\0", 4), TTextEncoding::Utf8,
       std::string("[\0U\0", 4)},
      {"a lone FF", "\xFF", TTextEncoding::Ansi, "\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TTextChoice choice = ChooseTextEncoding(c.bytes);
    EXPECT_EQ(choice.encoding, c.encoding) << EncodingName(choice.encoding);
    EXPECT_EQ(std::string(choice.body), c.body);
  }
}

}  // namespace
