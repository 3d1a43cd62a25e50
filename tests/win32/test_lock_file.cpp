// The run lock under Wine: a second open fails while the first is held.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/files/LockFile.h"
#include "platform/win32/system/SystemError.h"
#include "support/Files.h"
#include "support/WinTempDir.h"

namespace {

using win32_test::Attributes;
using win32_test::MakeSymbolicLink;
using win32_test::TLink;
using win32_test::TWinTempDir;
using win32_test::WriteWholeFile;

TEST(LockFile, IsHeldAgainstEveryOtherOpenUntilReleased) {
  const TWinTempDir dir;
  const std::string path = dir.Path(".updater.lock");
  std::optional<TFileHandle> first = TryLock(path);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(TryLock(path).has_value());
  const TFileHandle reader(CreateFileW(dir.Wide(".updater.lock").c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(reader);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(dir.Wide(".updater.lock").c_str()));

  first.reset();
  EXPECT_NE(Attributes(dir.Wide(".updater.lock")), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(TryLock(path).has_value());
}

TEST(LockFile, RefusesALockFileWithAnotherNameOrADirectory) {
  const TWinTempDir dir;
  ASSERT_TRUE(WriteWholeFile(dir.Wide("app.exe"), "app"));
  ASSERT_TRUE(
      CreateHardLinkW(dir.Wide("linked.lock").c_str(), dir.Wide("app.exe").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(dir.Wide("folder.lock").c_str(), nullptr));
  for (const char* name : {"linked.lock", "folder.lock"}) {
    SCOPED_TRACE(name);
    try {
      TryLock(dir.Path(name));
      ADD_FAILURE() << "locked";
    } catch (const TWin32Error& e) {
      EXPECT_NE(std::string(e.what()).find(dir.Path(name)), std::string::npos) << e.what();
    }
  }
  // The installed file is not held shut by a lock through its other name.
  EXPECT_TRUE(WriteWholeFile(dir.Wide("app.exe"), "app"));
}

// A link at the lock's name, to a file or to nothing: refused with the path; what it names is
// neither held shut nor made.
TEST(LockFile, RefusesALinkAndNeverMakesWhatItNames) {
  for (const char* target : {"app.exe", "missing.exe"}) {
    SCOPED_TRACE(target);
    const TWinTempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.Wide("app.exe"), "app"));
    ASSERT_NE(MakeSymbolicLink(dir.Dir(), target, ".updater.lock"), TLink::None);
    try {
      const auto lock = TryLock(dir.Path(".updater.lock"));
      ADD_FAILURE() << "locked";
      EXPECT_TRUE(WriteWholeFile(dir.Wide("app.exe"), "app"));
    } catch (const TWin32Error& e) {
      EXPECT_NE(std::string(e.what()).find(dir.Path(".updater.lock")), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(Attributes(dir.Wide("missing.exe")), INVALID_FILE_ATTRIBUTES);
  }
}

}  // namespace
