// The vendor's log on Win32: appended to a regular file of one name, and when it cannot be,
// the system's reason why.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/files/Win32RunFiles.h"
#include "support/Files.h"
#include "support/WinTempDir.h"

namespace {

constexpr int64_t kLimit = 1024 * 1024;

TEST(Win32RunLog, AppendsALineToANewOrAnOldLog) {
  const win32_test::TWinTempDir dir;
  TWin32RunFiles files;
  EXPECT_EQ(files.AppendLog(dir.Path("update.log"), "first", kLimit), "");
  EXPECT_EQ(files.AppendLog(dir.Path("update.log"), "second", kLimit), "");
  const std::string text = win32_test::ReadWholeFile(dir.Wide("update.log")).value_or("");
  EXPECT_NE(text.find(" first\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" second\n"), std::string::npos) << text;
}

// A log that cannot be made is not taken for something other than a file: the reason is the
// system's, as it is for any file the run cannot write.
TEST(Win32RunLog, ALogThatCannotBeCreatedSaysTheSystemsReason) {
  const win32_test::TWinTempDir dir;
  ASSERT_TRUE(CreateDirectoryW(dir.Wide("a directory").c_str(), nullptr));
  const struct {
    const char* what;
    std::string path;
    const char* reason;  // the system's code, at the end
  } cases[] = {
      {"its directory is missing", dir.Path("missing\\update.log"), "(3)"},
      {"a directory holds its name", dir.Path("a directory"), "(5)"},
  };
  TWin32RunFiles files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string why = files.AppendLog(c.path, "a line", kLimit);
    EXPECT_TRUE(why.ends_with(c.reason)) << why;
    EXPECT_EQ(why.find("regular file"), std::string::npos) << why;
  }
  EXPECT_EQ(GetFileAttributesW(dir.Wide("missing").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
