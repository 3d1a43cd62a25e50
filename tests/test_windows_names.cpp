// The names a run on Windows refuses: alone, and against the other entries of one list.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/Utf8.h"
#include "core/WindowsCase.h"
#include "core/WindowsNames.h"

namespace {

using windows_names::Describe;
using windows_names::NameFault;
using windows_names::RefusedNames;
using windows_names::TFault;

// Feeds tables of names through the Windows name rules: the fault of a name by itself, the clashes
// within one list, the length in UTF-16 units, and the key by which two names count as the same.
// Below these stand the case folding and the UTF-8 decoding, tested on their own. The clash test
// also passes these own files of the updater, which a list entry must not match in any spelling of
// case.
const std::vector<std::string> kOwnFiles = {".updater.lock", ".updater-state",
                                            ".updater-state.new"};

// A device name counts by the part before the first dot, less its trailing spaces, so "nul.tar.gz"
// and "NUL .txt" are refused while "x.con" and "COM10" pass. When two faults apply, the table
// fixes which one is reported: "CON." is a trailing dot, not a device.
TEST(WindowsNames, JudgesEachNameAlone) {
  const struct {
    // The short alias rows turn on the 8.3 shape: "a~12.txt" fits it, but "verylongname~1.exe" has
    // 14 characters before the dot, "a~1.html" has four after it, and "~1.txt" has nothing before
    // the tilde. The name holding a NUL is built with its length, since it would otherwise end
    // after "a".
    std::string name;
    TFault fault;
  } cases[] = {
      {"app.exe", TFault::None},
      {"自动升级.exe", TFault::None},
      {"Config.ini", TFault::None},
      {".hidden", TFault::None},
      {"a b.txt", TFault::None},
      {" leading.txt", TFault::None},
      {"CONSOLE.txt", TFault::None},
      {"COM10", TFault::None},
      {"LPT", TFault::None},
      {"NULL", TFault::None},
      {"x.con", TFault::None},
      {"con", TFault::Device},
      {"CON", TFault::Device},
      {"Con.txt", TFault::Device},
      {"nul.tar.gz", TFault::Device},
      {"NUL .txt", TFault::Device},
      {"aux", TFault::Device},
      {"prn.log", TFault::Device},
      {"COM1", TFault::Device},
      {"com9.dll", TFault::Device},
      {"Lpt5.txt", TFault::Device},
      {"COM0", TFault::Device},
      {"COM\u00B9", TFault::Device},
      {"lpt\u00B3.txt", TFault::Device},
      {"conin$", TFault::Device},
      {"CONOUT$.x", TFault::Device},
      {"name.", TFault::TrailingDotOrSpace},
      {"name ", TFault::TrailingDotOrSpace},
      {".", TFault::TrailingDotOrSpace},
      {"..", TFault::TrailingDotOrSpace},
      {"CON.", TFault::TrailingDotOrSpace},
      {"a<b", TFault::ReservedCharacter},
      {"a>b", TFault::ReservedCharacter},
      {"a\"b", TFault::ReservedCharacter},
      {"a/b", TFault::ReservedCharacter},
      {"a\\b", TFault::ReservedCharacter},
      {"a|b", TFault::ReservedCharacter},
      {"a?b", TFault::ReservedCharacter},
      {"a*b", TFault::ReservedCharacter},
      {"file.txt:stream", TFault::ReservedCharacter},
      {"C:", TFault::ReservedCharacter},
      {"a\tb", TFault::ControlCharacter},
      {"a\x1F", TFault::ControlCharacter},
      {std::string("a\0b", 3), TFault::ControlCharacter},
      {"a\x7F", TFault::None},
      {"PROGRA~1", TFault::ShortNameAlias},
      {"update~2.exe", TFault::ShortNameAlias},
      {"a~12.txt", TFault::ShortNameAlias},
      {"verylongname~1.exe", TFault::None},
      {"a~1.html", TFault::None},
      {"a~b.txt", TFault::None},
      {"~1.txt", TFault::None},
      {"", TFault::Empty},
      {"\xC0\xAF", TFault::NotUtf8},
      {"\xE4\xB8", TFault::NotUtf8},
      {"\xED\xA0\x80", TFault::NotUtf8},
      {"\xFF.exe", TFault::NotUtf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NameFault(c.name), c.fault) << Describe(NameFault(c.name));
  }
}

// A case collision is reported for every spelling in the group, but repeating the same bytes is
// none. A work name collision, another entry's name plus ".bak" or ".del", is reported only for
// the entry that takes the work name: of "a.dll" and "A.DLL.BAK", only index 1. A name with a
// fault of its own keeps that fault.
TEST(WindowsNames, RefusesNamesThatMeetAnotherEntryWhenCaseIsIgnored) {
  struct Refused {
    // The position in the list of names as given, counted from 0.
    std::size_t index;
    TFault fault;
    // Lets whole vectors be compared, so the order of the results and any surplus entry matter
    // too.
    bool operator==(const Refused&) const = default;
  };
  const struct {
    const char* what;
    std::vector<std::string> names;
    std::vector<Refused> refused;
  } cases[] = {
      {"distinct names", {"a.dll", "b.dll", "a.dll.txt"}, {}},
      {"one name twice, same bytes", {"a.dll", "a.dll"}, {}},
      {"case alone", {"a.dll", "A.DLL"}, {{0, TFault::CaseCollision}, {1, TFault::CaseCollision}}},
      {"three spellings",
       {"x", "Readme.txt", "README.TXT", "readme.txt"},
       {{1, TFault::CaseCollision}, {2, TFault::CaseCollision}, {3, TFault::CaseCollision}}},
      {"Latin-1",
       {"\u00E9t\u00E9.txt", "\u00C9T\u00C9.txt"},
       {{0, TFault::CaseCollision}, {1, TFault::CaseCollision}}},
      {"Cyrillic",
       {"\u0444\u0430\u0439\u043B", "\u0424\u0410\u0419\u041B"},
       {{0, TFault::CaseCollision}, {1, TFault::CaseCollision}}},
      {"Greek final sigma",
       {"\u03BF\u03C2", "\u039F\u03A3"},
       {{0, TFault::CaseCollision}, {1, TFault::CaseCollision}}},
      {"fullwidth", {"\uFF41", "\uFF21"}, {{0, TFault::CaseCollision}, {1, TFault::CaseCollision}}},
      {"Chinese has no case",
       {"升级.exe", "升级.EXE"},
       {{0, TFault::CaseCollision}, {1, TFault::CaseCollision}}},
      {"work name, exact", {"a.dll", "a.dll.bak"}, {{1, TFault::WorkNameCollision}}},
      {"work name, other case", {"a.dll", "A.DLL.BAK"}, {{1, TFault::WorkNameCollision}}},
      {"deleted copy, other case", {"App.exe", "app.EXE.Del"}, {{1, TFault::WorkNameCollision}}},
      {"work name of itself is fine", {"a.dll.bak"}, {}},
      {"the lock file in capitals", {".UPDATER.LOCK"}, {{0, TFault::WorkNameCollision}}},
      {"the state file",
       {".Updater-State", ".updater-state.NEW"},
       {{0, TFault::WorkNameCollision}, {1, TFault::WorkNameCollision}}},
      {"a bad name reports its own fault",
       {"CON", "con"},
       {{0, TFault::Device}, {1, TFault::Device}}},
      {"a name not UTF-8 does not hide a collision",
       {"\xFF", "b", "B"},
       {{0, TFault::NotUtf8}, {1, TFault::CaseCollision}, {2, TFault::CaseCollision}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Refused> got;
    for (const auto& r : RefusedNames(c.names, kOwnFiles)) got.push_back({r.index, r.fault});
    EXPECT_EQ(got, c.refused);
  }
}

TEST(WindowsNames, MeasuresNamesInUtf16Units) {
  // nullopt stands for a name that cannot be decoded, which is not the same as the length 0 of an
  // empty name. The emoji row counts 2 units for the pair and 4 for ".txt", which makes 6; the 255
  // row is 251 + 4.
  const struct {
    std::string name;
    std::optional<std::size_t> units;
  } cases[] = {
      {"", 0},
      {"a.txt", 5},
      {"\u00E9t\u00E9", 3},   // two bytes each in UTF-8, one unit each
      {"自动升级.exe", 8},    // three bytes each, one unit each
      {"\U0001F600.txt", 6},  // four bytes, a surrogate pair
      {std::string(251, 'n') + ".bak", 255},
      {std::string(84, '\xE4'), std::nullopt},  // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windows_names::Utf16Length(c.name), c.units);
  }
}

// Keys, not names, are compared: any run of trailing dots and spaces is dropped and the rest is
// put in capitals, so "Config.ini . ." and "config.INI" share a key. In a name that is not UTF-8
// even the ASCII letters stay unfolded.
TEST(WindowsNames, ComparesNamesAsWin32Does) {
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"Config.ini", "Config.ini", true},
      {"Config.ini", "config.INI", true},
      {"Config.ini", "Config.ini.", true},
      {"Config.ini", "Config.ini . .", true},
      {"Config.ini", " Config.ini", false},  // only trailing blanks go
      {"updater.exe", "UPDATER.EXE", true},
      {"x.bak", "X.BAK", true},
      {"\u00E9t\u00E9.ini", "\u00C9T\u00C9.INI", true},
      {"Config.ini", "Config.in", false},
      {"\xFF.ini", "\xFF.INI", false},  // not UTF-8: taken as written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(windows_names::ComparisonKey(c.a) == windows_names::ComparisonKey(c.b), c.same);
  }
  // Fixes the key's own form as well, since the comparisons above would also pass if keys were in
  // small letters.
  EXPECT_EQ(windows_names::ComparisonKey("Updater.ini."), "UPDATER.INI");
}

// Folding goes one code point to one code point. The final sigma 0x3C2 has the capital 0x3A3,
// which is what makes the Greek pair in the collision test meet.
TEST(WindowsNames, FoldsCaseAsNtfsForTheScriptsItKnows) {
  const struct {
    char32_t small;
    char32_t capital;
  } cases[] = {
      {U'a', U'A'},     {U'z', U'Z'},     {0xE0, 0xC0},   {0xFE, 0xDE},     {0xFF, 0x178},
      {0x101, 0x100},   {0x133, 0x132},   {0x13A, 0x139}, {0x148, 0x147},   {0x14B, 0x14A},
      {0x177, 0x176},   {0x17A, 0x179},   {0x17E, 0x17D}, {0x3B1, 0x391},   {0x3C9, 0x3A9},
      {0x3C2, 0x3A3},   {0x3AC, 0x386},   {0x3AF, 0x38A}, {0x3CC, 0x38C},   {0x3CE, 0x38F},
      {0x430, 0x410},   {0x44F, 0x42F},   {0x451, 0x401}, {0x45F, 0x40F},   {0x461, 0x460},
      {0x4C2, 0x4C1},   {0x4CF, 0x4C0},   {0x4D1, 0x4D0}, {0x2170, 0x2160}, {0x24D0, 0x24B6},
      {0xFF41, 0xFF21}, {0xFF5A, 0xFF3A},
  };
  for (const auto& c : cases) {
    // Cast to a number, because C++20 deletes the output of a char32_t to a narrow stream.
    SCOPED_TRACE(static_cast<unsigned>(c.small));
    EXPECT_EQ(UpcaseLikeWindows(c.small), c.capital);
    // A capital must map to itself, or folding a name twice could give a different result.
    EXPECT_EQ(UpcaseLikeWindows(c.capital), c.capital);
  }
  // Left as they are: no capital, or one that NTFS does not fold to.
  for (char32_t c : {char32_t{0xF7}, char32_t{0xDF}, char32_t{0x131}, char32_t{0x138},
                     char32_t{0x149}, char32_t{U'1'}, char32_t{U'~'}, char32_t{0x5347}})
    EXPECT_EQ(UpcaseLikeWindows(c), c) << static_cast<unsigned>(c);
}

// The rows sit on both sides of each limit: E0 A0 80 is U+0800, the first code point that needs
// three bytes, and E0 9F BF just below it is an overlong form. F4 8F BF BF is U+10FFFF, and F4 90
// 80 80 lies past the end of Unicode. ED A0 80 to ED BF BF would be surrogates.
TEST(Utf8, DecodesOnlyTheValidForms) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xC2\x80", true},
      {"\xDF\xBF", true},
      {"\xE0\xA0\x80", true},
      {"\xEF\xBF\xBF", true},
      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"自动升级", true},
      {"\x80", false},
      {"\xC0\x80", false},
      {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},
      {"\xED\xA0\x80", false},
      {"\xED\xBF\xBF", false},
      {"\xF0\x8F\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xE4\xB8", false},
      {"\xE4\x41\x41", false},
      {"\xD7\xD4\xB6\xAF", false},  // GBK bytes of 自动
  };
  for (const auto& c : cases) {
    // PrintToString escapes the bytes, so a text that is not valid UTF-8 stays readable in the
    // failure message.
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
  }
  // Takes one character of each length, from one byte to four, in a single text, so a wrong step
  // after any of them shows up.
  EXPECT_EQ(DecodeUtf8("a\xC3\xA9\xE5\x8D\x87\xF0\x9F\x98\x80"),
            std::u32string(U"a\u00E9\u5347\U0001F600"));
}

// The texts include the lowest and highest code points of the two-, three- and four-byte forms,
// where an encoder that picks the wrong length would show.
TEST(Utf8, EncodesWhatItDecodes) {
  for (const std::string text :
       {"", "plain", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80",
        "\xF4\x8F\xBF\xBF", "自动升级 \u00E9"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    const auto points = DecodeUtf8(text);
    // DecodeUtf8 gives an empty optional on failure, so this has to hold before it is
    // dereferenced.
    ASSERT_TRUE(points.has_value());
    EXPECT_EQ(EncodeUtf8(*points), text);
  }
}

}  // namespace
