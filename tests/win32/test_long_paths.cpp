// Paths of MAX_PATH (260) and longer: the bindings' wide paths take the extended form there, and
// every file primitive works in a directory 300 characters deep.
#include <gtest/gtest.h>

#include <string>

#include "core/IniFile.h"
#include "platform/win32/files/LockFile.h"
#include "platform/win32/files/NewFile.h"
#include "platform/win32/files/Paths.h"
#include "platform/win32/files/RemoveEntry.h"
#include "platform/win32/files/Swap.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"
#include "support/Files.h"
#include "support/TestPlatform.h"
#include "support/WinTempDir.h"

namespace {

using win32_test::Attributes;
using win32_test::MakeSymbolicLink;
using win32_test::ReadWholeFile;
using win32_test::TLink;
using win32_test::TWinTempDir;
using win32_test::WriteWholeFile;

const std::string kPart(40, 'd');

// `base` with parts of 40 characters until it is at least `length` long.
std::string Deep(std::string base, std::size_t length) {
  while (base.size() < length) base += "\\" + kPart;
  return base;
}

TEST(Paths, LongOnesTakeTheExtendedForm) {
  const std::string deep = Deep("C:\\app", 300);
  const struct {
    const char* what;
    std::string given;
    std::string wide;
  } cases[] = {
      {"a short path as it is", "C:/app/a.txt", "C:/app/a.txt"},
      {"a long one", deep + "\\a.txt", "\\\\?\\" + deep + "\\a.txt"},
      {"with slashes", "C:/app/" + deep.substr(7) + "/a.txt", "\\\\?\\" + deep + "\\a.txt"},
      {"with . and ..", deep + "\\.\\sub\\..\\a.txt", "\\\\?\\" + deep + "\\a.txt"},
      {"on a share", "\\\\server\\share" + deep.substr(6) + "\\a.txt",
       "\\\\?\\UNC\\server\\share" + deep.substr(6) + "\\a.txt"},
      {"extended already", "\\\\?\\" + deep + "\\a.txt", "\\\\?\\" + deep + "\\a.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf16ToUtf8(AbsoluteWidePath(c.given)), c.wide);
  }
}

// A directory made part by part, each part's path in the extended form.
std::string MakeDeepDir(const TWinTempDir& base, std::size_t length) {
  std::string dir = Utf16ToUtf8(base.Dir());
  while (dir.size() < length) {
    dir += "\\" + kPart;
    if (!CreateDirectoryW(AbsoluteWidePath(dir).c_str(), nullptr)) return {};
  }
  return dir;
}

TEST(Paths, ALongDirectoryIsACurrentDirectoryByItsShortForm) {
  const TWinTempDir base;
  const std::string dir = MakeDeepDir(base, 300);
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(WriteWholeFile(AbsoluteWidePath(dir + "\\marker.txt"), "here"));
  const std::wstring current = CurrentDirectoryPath(dir);
  EXPECT_LT(current.size() + 1, static_cast<std::size_t>(MAX_PATH)) << Utf16ToUtf8(current);
  EXPECT_EQ(ReadWholeFile(current + L"\\marker.txt"), "here");
  EXPECT_EQ(CurrentDirectoryPath(Utf16ToUtf8(base.Dir())), base.Dir());
}

// Past MAX_PATH, in 300 characters, as in a directory of a few characters.
TEST(LongPath, EveryFilePrimitiveWorksThere) {
  const TWinTempDir base;
  const std::string dir = MakeDeepDir(base, 300);
  ASSERT_FALSE(dir.empty());
  const std::string installed = dir + "\\自动升级.exe", copy = installed + ".bak",
                    kept = installed + ".del";
  ASSERT_TRUE(WriteWholeFile(AbsoluteWidePath(installed), "old"));
  {
    const TFileHandle work = CreateWorkFile(copy);
    WriteAll(work, "new", copy);
    FlushFile(work, copy);
  }
  EXPECT_EQ(SwapIn(installed, copy, kept), TSwapWay::Replaced);
  EXPECT_EQ(ReadWholeFile(AbsoluteWidePath(installed)), "new");
  EXPECT_EQ(ReadWholeFile(AbsoluteWidePath(kept)), "old");
  EXPECT_TRUE(RemoveEntry(kept));
  EXPECT_EQ(Attributes(AbsoluteWidePath(kept)), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(TryLock(dir + "\\.updater.lock").has_value());

  ASSERT_TRUE(WriteWholeFile(AbsoluteWidePath(dir + "\\Config.ini"), "[INFO]\r\nVERSION=1.0\r\n"));
  EXPECT_EQ(
      TMemIniFile(test_support::TestIni(), dir + "\\Config.ini").ReadString("INFO", "VERSION"),
      "1.0");
}

// Under Wine a host link there goes as it does anywhere: by a rename over it, in the extended
// form.
TEST(LongPath, ALinkThereGoesAndWhatItNamesStays) {
  const TWinTempDir base;
  const std::string dir = MakeDeepDir(base, 300);
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(WriteWholeFile(AbsoluteWidePath(dir + "\\target.txt"), "target"));
  ASSERT_NE(MakeSymbolicLink(AbsoluteWidePath(dir), "target.txt", "a.txt.bak"), TLink::None);
  {
    const TFileHandle work = CreateWorkFile(dir + "\\a.txt.bak");
    WriteAll(work, "new", dir + "\\a.txt.bak");
  }
  EXPECT_EQ(ReadWholeFile(AbsoluteWidePath(dir + "\\a.txt.bak")), "new");
  EXPECT_EQ(ReadWholeFile(AbsoluteWidePath(dir + "\\target.txt")), "target");
}

}  // namespace
