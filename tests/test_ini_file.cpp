/*
 * Pins down how INI text is turned into values, and what a reader gets when the file, section or
 * key is absent. Three ways of reading are held to the same rules: ReadIniString for a single
 * lookup, TIniFile, which goes back to the file at each read, and TMemIniFile, built once and then
 * asked many times. Most tests put their text into an in-memory file map and read it through a
 * TRunIni over that map. The test of unreadable paths uses a temporary directory instead, because
 * it needs a real directory in a file's place.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/IniFile.h"
#include "engine/RunIni.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"
#include "support/memory/MemoryFiles.h"

namespace {

namespace fs = std::filesystem;

// The rules need no file system: each test's files are in memory, read through the files
// interface as a run reads them.
class IniFileTest : public testing::Test {
 protected:
  // Writing a name again replaces its content, which is how a test changes a file between two
  // reads. The returned path is the one the readers must be given.
  std::string Write(const std::string& name, const std::string& content) {
    files_.files[Path(name)] = content;
    return Path(name);
  }
  void Remove(const std::string& path) { files_.files.erase(path); }
  // Only builds the path and creates nothing, so a name that was never written stands for a
  // missing file.
  static std::string Path(const std::string& name) { return "/ini/" + name; }
  const TIniSource& Ini() const { return ini_; }

 private:
  // Must stay declared before ini_, which is constructed from it: members are initialised in the
  // order of their declaration.
  test_support::TMemoryFiles files_;
  const TRunIni ini_{files_, nullptr};
};

// What a real file system holds besides files: a directory where a file is looked for.
class IniRealFileTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }

 private:
  test_support::TempDir dir_;
};

// An empty `expected` covers both an absent key and a present but empty one, since these lookups
// pass no default. DefaultOnlyWhenTheKeyIsAbsent tells the two apart.
struct ReadCase {
  const char* why;
  std::string section;
  std::string key;
  std::string expected;
};

// BOM, CRLF and LF line ends mixed on purpose. The BOM sits right before the first header: if
// it were not skipped, [Main] would be missed and the later duplicate [MAIN] would answer.
const std::string kFixture =
    "\xEF\xBB\xBF[Main]\r\n"
    "Version = 1.2.3 \r\n"
    "VERSION=second\r\n"
    " \tUrl\t=\t http://h/list.ini \t\r\n"
    "Empty=\r\n"
    "; Hidden=comment\r\n"
    "  ;Indented=comment\n"
    "NoEquals\n"
    "Quoted=\"  spaced  \"\n"
    "Single='single'\n"
    "Mixed=\"mixed'\n"
    "Lone=\"\n"
    "Doubled=\"\"x\"\"\n"
    "Inner=a\"b\"c\n"
    "Equals=a=b\n"
    "[Unclosed\n"
    "AfterUnclosed=still main\n"
    "\n"
    "[ Other ] text after the bracket\r\n"
    "Key=other\r\n"
    "[MAIN]\r\n"
    "Version=duplicate section\r\n"
    "Late=only in the duplicate section\r\n"
    "[\xC3\x84rger]\n"
    "Key=umlaut\n";

// Version occurs three times in the fixture, and the first one in the first [Main] wins. Its line
// "Version = 1.2.3 " is split at the first '=' and trimmed on both sides, which leaves "1.2.3".
// Quotes come off after the trimming, so the blanks inside "  spaced  " survive, and only one pair
// goes: ""x"" becomes "x" with its inner quotes.
TEST_F(IniFileTest, ReadsValuesByTheProfileRules) {
  const std::string path = Write("Config.ini", kFixture);
  const ReadCase cases[] = {
      {"BOM skipped, CRLF stripped, blanks trimmed", "Main", "Version", "1.2.3"},
      {"names fold ASCII case", "mAIN", "version", "1.2.3"},
      {"key and value blanks trimmed", "Main", "URL", "http://h/list.ini"},
      {"present but empty is empty", "Main", "Empty", ""},
      {"comment", "Main", "; Hidden", ""},
      {"indented comment", "Main", ";Indented", ""},
      {"line without '='", "Main", "NoEquals", ""},
      {"matching double quotes removed", "Main", "Quoted", "  spaced  "},
      {"matching single quotes removed", "Main", "Single", "single"},
      {"mismatched quotes kept", "Main", "Mixed", "\"mixed'"},
      {"a lone quote kept", "Main", "Lone", "\""},
      {"only one pair removed", "Main", "Doubled", "\"x\""},
      {"inner quotes kept", "Main", "Inner", "a\"b\"c"},
      {"value runs from the first '='", "Main", "Equals", "a=b"},
      {"'[' without ']' is no header", "Main", "AfterUnclosed", "still main"},
      {"header trimmed, text after ']' ignored", "other", "key", "other"},
      {"a later section of the same name is ignored", "Main", "Late", ""},
      {"bytes >= 0x80 compared exactly", "\xC3\x84RGER", "KEY", "umlaut"},
      {"no folding beyond ASCII", "\xC3\xA4rger", "Key", ""},
      {"missing section", "Nowhere", "Version", ""},
      {"missing key", "Main", "Nothing", ""},
  };
  // One object serves all rows, so a lookup must not depend on the ones before it.
  const TMemIniFile once(Ini(), path);
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ReadIniString(Ini(), path, c.section, c.key), c.expected);
    EXPECT_EQ(once.ReadString(c.section, c.key), c.expected) << "read once";
  }
}

// An empty section name is no way to reach keys above the first header; they belong to no section
// at all.
TEST_F(IniFileTest, KeysBeforeAnySectionNeverMatch) {
  const std::string path = Write("top.ini", "Version=top\n[Main]\nOther=1\n");
  EXPECT_EQ(ReadIniString(Ini(), path, "", "Version"), "");
  EXPECT_EQ(ReadIniString(Ini(), path, "Main", "Version"), "");
  EXPECT_EQ(ReadIniString(Ini(), path, "Main", "Other"), "1");
  const TMemIniFile once(Ini(), path);
  EXPECT_EQ(once.ReadString("", "Version"), "");
  EXPECT_EQ(once.ReadString("Main", "Other"), "1");
}

TEST_F(IniRealFileTest, UnreadablePathsReadAsEmpty) {
  EXPECT_EQ(ReadIniString(test_support::TestIni(), Path("missing.ini"), "Main", "Version"), "");
  // On POSIX systems a directory can often be opened for reading and fails only at the read
  // itself, so this takes another path than the missing file does.
  fs::create_directory(Path("dir.ini"));
  EXPECT_EQ(ReadIniString(test_support::TestIni(), Path("dir.ini"), "Main", "Version"), "");
  EXPECT_EQ(
      TMemIniFile(test_support::TestIni(), Path("missing.ini")).ReadString("Main", "Version", "d"),
      "d");
  EXPECT_EQ(TMemIniFile(test_support::TestIni(), Path("dir.ini")).ReadString("Main", "Version"),
            "");
}

// The reader is made before the second Write and the Remove, so content kept from construction or
// from an earlier read would show up as a stale "1" or "2".
TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow) {
  const std::string path = Write("Config.ini", "[Main]\nVersion=1\n");
  const TIniFile ini(Ini(), path);
  EXPECT_EQ(ini.ReadString("Main", "Version"), "1");
  Write("Config.ini", "[Main]\nVersion=2\n");
  EXPECT_EQ(ini.ReadString("Main", "Version"), "2");
  Remove(path);
  EXPECT_EQ(ini.ReadString("Main", "Version", "gone"), "gone");
}

// "Empty=" is a present key and gives "", not the default. "NoEquals" defines no key, so it falls
// back just as a missing key, section or file does.
TEST_F(IniFileTest, DefaultOnlyWhenTheKeyIsAbsent) {
  const TIniFile ini(Ini(), Write("Config.ini", "[Main]\nEmpty=\nNoEquals\nSet=value\n"));
  const TIniFile missing(Ini(), Path("missing.ini"));
  struct Case {
    const TIniFile& ini;
    std::string section;
    std::string key;
    std::string expected;
  };
  const Case cases[] = {
      {ini, "Main", "Set", "value"},       {ini, "Main", "Empty", ""},
      {ini, "Main", "Missing", "default"}, {ini, "Main", "NoEquals", "default"},
      {ini, "Other", "Set", "default"},    {missing, "Main", "Set", "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini.FileName() + " [" + c.section + "] " + c.key);
    EXPECT_EQ(c.ini.ReadString(c.section, c.key, "default"), c.expected);
  }
}

// Key names must match whole: a prefix match would answer FILE256 from the earlier FILE2, and
// FILE301, which is not there, from FILE3.
TEST_F(IniFileTest, ReadsAnyNumberOfListKeys) {
  std::string list = "[Files]\nCount=300\n";
  for (int i = 1; i <= 300; ++i) {
    list += "FILE" + std::to_string(i) + "=file" + std::to_string(i) + ".dll\n";
  }
  const std::string path = Write("list.ini", list);
  const ReadCase cases[] = {
      {"first", "Files", "FILE1", "file1.dll"},
      {"beyond 255", "Files", "FILE256", "file256.dll"},
      {"last", "Files", "FILE300", "file300.dll"},
      {"past the end", "Files", "FILE301", ""},
  };
  const TMemIniFile once(Ini(), path);
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ReadIniString(Ini(), path, c.section, c.key), c.expected);
    EXPECT_EQ(once.ReadString(c.section, c.key), c.expected) << "read once";
  }
}

TEST_F(IniFileTest, LongLinesAndRawBytesReadBackIntact) {
  std::string garbage;
  for (int i = 0; i < 4096; ++i) {
    const char byte = static_cast<char>(i % 256);
    // Newlines are swapped for NULs so that the 4096 bytes hold every other byte value but no line
    // feed.
    garbage += byte == '\n' ? '\0' : byte;
  }
  const std::string longValue(100 * 1024, 'v');
  // The length is given because the embedded NUL would otherwise end the string after "a". The
  // literal is in two pieces because "b" is a hex digit and would be read as part of the \xFF
  // escape.
  const std::string rawValue(
      "a\0\xFF"
      "b",
      4);
  // The newline after the garbage puts [Main] at the start of a line, where it counts as a header.
  // Long is 102400 bytes, so a line buffer of a fixed, smaller size would cut it, and Raw comes
  // after it to show that reading goes on correctly.
  const std::string path =
      Write("big.ini", garbage + "\n[Main]\nLong=" + longValue + "\nRaw=" + rawValue + "\n");
  EXPECT_EQ(ReadIniString(Ini(), path, "Main", "Long"), longValue);
  EXPECT_EQ(ReadIniString(Ini(), path, "Main", "Raw"), rawValue);
}

}  // namespace
