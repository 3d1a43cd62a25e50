// UTF-8, UTF-16 and the ANSI code page through the system's converters, under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/IniFile.h"
#include "platform/win32/files/IniText.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"
#include "support/Files.h"
#include "support/TestPlatform.h"
#include "support/WinTempDir.h"

namespace {

// Feeds literal byte strings to the converters and compares what comes back, first with the plain
// UTF-8, UTF-16 and code page calls, then with the decoder for whole INI texts, and last with the
// INI readers working on a real file. The string below spells the name in bytes that are not
// UTF-8, and the tests on code page 936 build their input from it. A conversion that cannot be
// done is expected to throw TWin32Error, whereas the file readers are expected to return an empty
// value for text that cannot be decoded.
const std::string kGbkName = "\xD7\xD4\xB6\xAF\xC9\xFD\xBC\xB6";  // 自动升级 in code page 936

TEST(Utf16, RoundTripsEveryPlane) {
  for (const std::string text : {"", "a", "自动升级.exe", "\xF0\x9F\x98\x80 and \xC3\xA9"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  }
  // The second character lies above U+FFFF and takes two units: 0x1F600 - 0x10000 = 0xF600, so the
  // high unit is 0xD800 + 0x3D and the low one 0xDC00 + 0x200.
  EXPECT_EQ(Utf8ToUtf16("升\xF0\x9F\x98\x80"), std::wstring(L"\u5347\xD83D\xDE00"));
}

TEST(Utf16, RefusesInvalidInputWithTheSystemsReason) {
  // In order: an overlong form of "/", a three-byte sequence cut after two bytes, a surrogate
  // written as UTF-8, and a byte that UTF-8 never uses.
  for (const std::string bad : {"\xC0\xAF", "a\xE8\x87", "\xED\xA0\x80", "\xFF"}) {
    SCOPED_TRACE(testing::PrintToString(bad));
    try {
      Utf8ToUtf16(bad);
      ADD_FAILURE() << "converted";
    } catch (const TWin32Error& e) {
      EXPECT_EQ(e.Code(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
      EXPECT_NE(std::string(e.what()).find("code page 65001"), std::string::npos) << e.what();
    }
  }
  // A high surrogate with nothing after it, and a low one with nothing before it.
  for (const std::wstring& bad : {std::wstring(L"a\xD800"), std::wstring(L"\xDC00z")}) {
    EXPECT_THROW(Utf16ToUtf8(bad), TWin32Error);
  }
}

TEST(Utf16, ReadsGbkInCodePage936) {
  EXPECT_EQ(Utf16ToUtf8(CodePageToUtf16(kGbkName, 936)), "自动升级");
  EXPECT_EQ(Utf16ToUtf8(CodePageToUtf16("a" + kGbkName + ".exe", 936)), "a自动升级.exe");
  // A lead byte without its trail byte.
  EXPECT_THROW(CodePageToUtf16("\xD7", 936), TWin32Error);
}

TEST(IniText, DecodesEachWayAVendorsEditorWrites) {
  const std::string expected = "[UPDATE]\r\nNAME=自动升级\r\n";
  const struct {
    const char* what;
    // The UTF-16 cases pass a length because a plain literal would end at its first zero byte. 32
    // is the mark's 2 bytes plus 15 units of 2 bytes, up to and including "=".
    std::string bytes;
  } cases[] = {
      {"UTF-8", expected},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + expected},
      {"GBK", "[UPDATE]\r\nNAME=" + kGbkName + "\r\n"},
      {"UTF-16 LE", std::string("\xFF\xFE[\0U\0P\0D\0A\0T\0E\0]\0\r\0\n\0N\0A\0M\0E\0=\0", 32) +
                        "\xEA\x81\xA8\x52\x47\x53\xA7\x7E" + std::string("\r\0\n\0", 4)},
      {"UTF-16 BE", std::string("\xFE\xFF\0[\0U\0P\0D\0A\0T\0E\0]\0\r\0\n\0N\0A\0M\0E\0=", 32) +
                        "\x81\xEA\x52\xA8\x53\x47\x7E\xA7" + std::string("\0\r\0\n", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The GBK case can be told from UTF-8 by its bytes: 0xD7 opens a two-byte sequence, and 0xD4
    // cannot continue one.
    EXPECT_EQ(IniTextToUtf8(c.bytes, 936), expected);
  }
}

TEST(IniText, RefusesBrokenUtf16AndBrokenAnsi) {
  const struct {
    const char* what;
    // Five bytes leave half a unit after the mark and "[". The cut GBK character fails as UTF-8
    // too, so neither reading is left for it.
    std::string bytes;
  } cases[] = {
      {"odd UTF-16", std::string("\xFF\xFE[\0U", 5)},
      {"a lone surrogate", std::string("\xFF\xFE\x00\xD8", 4)},
      {"a cut GBK character", "NAME=\xD7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(IniTextToUtf8(c.bytes, 936), TWin32Error);
  }
}

// Wine takes its ANSI code page from LANG: CTest runs this once with zh_CN (936) and once
// with en_US (1252) and says which it expects.
TEST(AnsiCodePage, FollowsTheLocale) {
  // Without the variable, as in a run by hand, only this comparison is skipped; the decoding below
  // is still checked against whatever page is active.
  const char* expected = std::getenv("UPDATER_EXPECTED_ACP");
  if (expected) {
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
  }
  const std::string decoded = IniTextToUtf8("N=" + kGbkName);
  if (GetACP() == 936) {
    EXPECT_EQ(decoded, "N=自动升级");
  } else {
    // Other pages give the same bytes other characters: in 1252, 0xD7 is a multiplication sign.
    EXPECT_NE(decoded, "N=自动升级");
  }
}

// Puts the byte order mark first and then each 16-bit unit as two bytes: U+5347 becomes 47 53, or
// 53 47 when bigEndian is set.
std::string Utf16Bytes(const std::wstring& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const wchar_t c : text) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// Config.ini and lists as Windows editors save them, read through the program's INI reader:
// every value comes out as UTF-8, and text no encoding fits is read as it is.
TEST(IniFiles, AreReadInTheEncodingTheirWriterChose) {
  const std::wstring text = L"[UPDATE]\r\nLOGFILE=升级日志.log\r\n[INFO]\r\nVERSION=2.0\r\n";
  const struct {
    const char* what;
    std::string bytes;
    // Empty where the text stays undecoded: the extra "x" makes the byte count odd.
    std::string logFile;
  } cases[] = {
      {"UTF-8", Utf16ToUtf8(text), "升级日志.log"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + Utf16ToUtf8(text), "升级日志.log"},
      {"UTF-16 LE with a mark", Utf16Bytes(text, false), "升级日志.log"},
      {"UTF-16 BE with a mark", Utf16Bytes(text, true), "升级日志.log"},
      {"UTF-16 cut short: as it is", Utf16Bytes(text, false) + "x", ""},
  };
  const win32_test::TWinTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(win32_test::WriteWholeFile(dir.Wide("Config.ini"), c.bytes));
    const std::string path = dir.Path("Config.ini");
    EXPECT_EQ(ReadIniString(test_support::TestIni(), path, "UPDATE", "LOGFILE"), c.logFile);
    EXPECT_EQ(TMemIniFile(test_support::TestIni(), path).ReadString("UPDATE", "LOGFILE"),
              c.logFile);
    // VERSION stands after the non-ASCII line, so finding it shows that the text behind that line
    // was decoded as well.
    if (!c.logFile.empty()) {
      EXPECT_EQ(ReadIniString(test_support::TestIni(), path, "INFO", "VERSION"), "2.0");
    }
  }
}

}  // namespace
