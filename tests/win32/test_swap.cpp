// The swap on real files under Wine: the installed file kept, its attributes and access list
// carried, a running program renamed away.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

#include "platform/win32/files/FileHandle.h"
#include "platform/win32/files/RemoveEntry.h"
#include "platform/win32/files/Swap.h"
#include "platform/win32/system/LocalMemory.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"
#include "support/Files.h"
#include "support/ProcessHandle.h"
#include "support/RunningChild.h"
#include "support/WinTempDir.h"

namespace {

using win32_test::Attributes;
using win32_test::ChildExe;
using win32_test::ReadWholeFile;
using win32_test::TRunningChild;
using win32_test::TWinTempDir;
using win32_test::WriteWholeFile;

// Only these three bits are compared, because a freshly written file usually also carries others,
// such as the archive bit, and a bare comparison with 0 would then fail.
constexpr DWORD kShown = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The members are initialised in the order they are declared, so installed has to stay first: copy
// and kept are built from it. Setting installed alone is enough, as "updater.exe" yields
// "updater.exe.bak" and "updater.exe.del".
struct TNames {
  std::string installed = "自动升级.dll";
  std::string copy = installed + ".bak";
  std::string kept = installed + ".del";
};

// The copy is written with no special attributes, so the bits found on the installed name after
// the swap can only have come from the old file. Each case gets its own directory, and nothing is
// left over from the one before.
TEST(Swap, KeepsTheInstalledFileAndCarriesItsAttributes) {
  const struct {
    const char* what;
    DWORD attributes;
    TSwapWay way;
  } cases[] = {
      {"a plain file", 0, TSwapWay::Replaced},
      {"a hidden file", FILE_ATTRIBUTE_HIDDEN, TSwapWay::Replaced},
      {"a read-only file", FILE_ATTRIBUTE_READONLY, TSwapWay::Replaced},
      {"a read-only hidden system file",
       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, TSwapWay::Replaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TWinTempDir dir;
    const TNames n;
    ASSERT_TRUE(WriteWholeFile(dir.Wide(n.installed), "old"));
    ASSERT_TRUE(WriteWholeFile(dir.Wide(n.copy), "new"));
    if (c.attributes) {
      ASSERT_TRUE(SetFileAttributesW(dir.Wide(n.installed).c_str(), c.attributes));
    }
    EXPECT_EQ(SwapIn(dir.Path(n.installed), dir.Path(n.copy), dir.Path(n.kept)), c.way);
    EXPECT_EQ(ReadWholeFile(dir.Wide(n.installed)), "new");
    EXPECT_EQ(ReadWholeFile(dir.Wide(n.kept)), "old");
    EXPECT_EQ(Attributes(dir.Wide(n.copy)), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Attributes(dir.Wide(n.installed)) & kShown, c.attributes);
    EXPECT_EQ(Attributes(dir.Wide(n.kept)) & kShown, c.attributes);
    // In the last two cases the kept file is still read-only, which DeleteFileW refuses by itself,
    // so RemoveEntry has to cope with that bit. Reading the installed name again shows that only
    // the kept one went.
    EXPECT_TRUE(RemoveEntry(dir.Path(n.kept)));
    EXPECT_EQ(ReadWholeFile(dir.Wide(n.installed)), "new");
  }
}

// With nothing installed there is nothing to keep, so the result is New rather than Replaced and
// the kept name must not appear.
TEST(Swap, ANewNameTakesTheCopyAsItIs) {
  const TWinTempDir dir;
  const TNames n;
  ASSERT_TRUE(WriteWholeFile(dir.Wide(n.copy), "new"));
  EXPECT_EQ(SwapIn(dir.Path(n.installed), dir.Path(n.copy), dir.Path(n.kept)), TSwapWay::New);
  EXPECT_EQ(ReadWholeFile(dir.Wide(n.installed)), "new");
  EXPECT_EQ(Attributes(dir.Wide(n.kept)), INVALID_FILE_ATTRIBUTES);
}

// Each failure leaves the installed file where it was and says which path.
TEST(Swap, AFailedSwapLeavesTheInstalledFile) {
  // Each case sets up exactly one obstacle, so a failure can be put down to it.
  const struct {
    const char* what;
    bool keptExists;
    bool copyHeldOpen;
    bool copyMissing;
  } cases[] = {
      {"the kept name is taken", true, false, false},
      {"the copy is open without sharing", false, true, false},
      {"the copy is missing", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TWinTempDir dir;
    const TNames n;
    ASSERT_TRUE(WriteWholeFile(dir.Wide(n.installed), "old"));
    if (!c.copyMissing) {
      ASSERT_TRUE(WriteWholeFile(dir.Wide(n.copy), "new"));
    }
    if (c.keptExists) {
      ASSERT_TRUE(WriteWholeFile(dir.Wide(n.kept), "older"));
    }
    // A share mode of 0 makes other opens of the copy fail for as long as this handle lives, and a
    // rename needs such an open. The other cases hold INVALID_HANDLE_VALUE, which counts as empty
    // in the check below. Being declared after dir, the handle is closed before dir is destroyed.
    const TFileHandle held(c.copyHeldOpen ? CreateFileW(dir.Wide(n.copy).c_str(), GENERIC_READ, 0,
                                                        nullptr, OPEN_EXISTING, 0, nullptr)
                                          : INVALID_HANDLE_VALUE);
    ASSERT_EQ(static_cast<bool>(held), c.copyHeldOpen);
    try {
      SwapIn(dir.Path(n.installed), dir.Path(n.copy), dir.Path(n.kept));
      ADD_FAILURE() << "swapped";
    } catch (const TWin32Error& e) {
      // The directory is common to the three paths, so the message may name whichever one the
      // failing step was working on.
      EXPECT_NE(std::string(e.what()).find(dir.Path("")), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadWholeFile(dir.Wide(n.installed)), "old");
    // An earlier kept file must survive with its own content, and where there was none the failed
    // swap must not leave one behind.
    EXPECT_EQ(ReadWholeFile(dir.Wide(n.kept)),
              c.keptExists ? std::optional<std::string>("older") : std::nullopt);
  }
}

// The access list as text (SDDL), for comparison.
std::string DaclText(const std::wstring& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return "unreadable";
  // The dacl pointer points into the descriptor, so the descriptor is the only block to free here.
  // The text converted from it is a second allocation with an owner of its own, released after the
  // return value has been built.
  const TLocalMemory owned(descriptor);
  wchar_t* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
    return "unconvertible";
  const TLocalMemory ownedText(text);
  return Utf16ToUtf8(text);
}

// Returns false when the text does not parse or the list cannot be set. The protected flag keeps
// entries of the parent directory from being inherited into the list.
bool SetDaclText(const std::wstring& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return false;
  const TLocalMemory owned(descriptor);
  return SetFileSecurityW(
      path.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, descriptor);
}

// Gives the SID in its text form, ready to be placed in an SDDL entry. If it cannot be had, the
// result is WD, the SDDL alias for Everyone, so the entry built from it still parses.
std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"WD";
  const win32_test::TProcessHandle owned(token);
  // The call writes a TOKEN_USER followed by the SID it points to, so the buffer must outlive the
  // conversion below and be aligned for the cast. A SID takes at most 68 bytes, so 256 leaves
  // ample room.
  alignas(TOKEN_USER) unsigned char buffer[256] = {};
  DWORD size = 0;
  wchar_t* text = nullptr;
  if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) ||
      !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text))
    return L"WD";
  const TLocalMemory ownedText(text);
  return text;
}

TEST(Swap, CarriesTheAccessList) {
  const TWinTempDir dir;
  const TNames n;
  ASSERT_TRUE(WriteWholeFile(dir.Wide(n.installed), "old"));
  ASSERT_TRUE(WriteWholeFile(dir.Wide(n.copy), "new"));
  // Only its owner may use it: nobody else, not even to read.
  const std::wstring ownerOnly = L"D:P(A;;FA;;;" + CurrentUserSid() + L")";
  // The text reads as a protected list (D:P) with a single entry that allows (A) full file access
  // (FA) to that SID.
  ASSERT_TRUE(SetDaclText(dir.Wide(n.installed), ownerOnly.c_str()));
  const std::string installedDacl = DaclText(dir.Wide(n.installed));
  // The lists must differ beforehand, or the final comparison would hold even if nothing were
  // carried. This also stops the test when neither list can be read, since both texts would then
  // be the same word.
  ASSERT_NE(installedDacl, DaclText(dir.Wide(n.copy)));
  SwapIn(dir.Path(n.installed), dir.Path(n.copy), dir.Path(n.kept));
  EXPECT_EQ(DaclText(dir.Wide(n.installed)), installedDacl);
}

// Under Wine the access list is only a view of the host's mode, which shows no group bits and
// no execute bits: what shows is what the copy gets, the group taking others' bits, and Wine
// gives .exe names their execute bits as they are renamed in. Never wider than the installed
// file (carrying the list as Windows keeps it made 0600 into 0770 and 0644 into 0775).
TEST(Swap, KeepsTheHostsModeUnderWine) {
  // For 640 the others' digit is 0, so the group's 4 becomes 0 and the new file ends at 600. For
  // 644 the others have 4, so the group keeps its 4.
  const struct {
    const char* name;
    const char* mode;
    const char* after;
  } cases[] = {
      {"private.txt", "600", "600"},   {"shared.txt", "644", "644"},
      {"read-only.txt", "444", "444"}, {"group.txt", "640", "600"},
      {"program.exe", "755", "755"},   {"own-program.exe", "700", "700"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TWinTempDir dir;
    const TNames n{.installed = c.name};
    ASSERT_TRUE(WriteWholeFile(dir.Wide(n.installed), "old"));
    ASSERT_TRUE(WriteWholeFile(dir.Wide(n.copy), "new"));
    // The skip leaves the whole test, not just this case, so on a real Windows the first case ends
    // it.
    if (!win32_test::SetHostMode(dir.Wide(n.installed), c.mode))
      GTEST_SKIP() << "only under Wine is there a host's mode";
    ASSERT_EQ(win32_test::HostMode(dir.Wide(n.installed)), c.mode);
    SwapIn(dir.Path(n.installed), dir.Path(n.copy), dir.Path(n.kept));
    EXPECT_EQ(ReadWholeFile(dir.Wide(n.installed)), "new");
    EXPECT_EQ(win32_test::HostMode(dir.Wide(n.installed)), c.after);
    // The kept file is the old one under another name, so it has its exact mode still: 640 stays
    // 640 here while the new file gets 600.
    EXPECT_EQ(win32_test::HostMode(dir.Wide(n.kept)), c.mode);
  }
}

// The program's bytes are read before it starts, to be compared later with the kept file. The
// child runs from the installed name itself, so its image is in use throughout the swap.
TEST(Swap, ARunningProgramIsRenamedAwayAndRemovedOnceItEnds) {
  const TWinTempDir dir;
  const TNames n{.installed = "updater.exe"};
  ASSERT_TRUE(CopyFileW(ChildExe().c_str(), dir.Wide(n.installed).c_str(), TRUE));
  const auto image = ReadWholeFile(dir.Wide(n.installed));
  ASSERT_TRUE(WriteWholeFile(dir.Wide(n.copy), "new program"));
  TRunningChild child(dir.Wide(n.installed));
  ASSERT_TRUE(child.Running());

  // Shows that the image really is in use: Windows refuses to delete a running program but lets it
  // be renamed, which is what the RenamedAway result relies on.
  EXPECT_FALSE(DeleteFileW(dir.Wide(n.installed).c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SwapIn(dir.Path(n.installed), dir.Path(n.copy), dir.Path(n.kept)),
            TSwapWay::RenamedAway);
  EXPECT_EQ(ReadWholeFile(dir.Wide(n.installed)), "new program");
  EXPECT_EQ(ReadWholeFile(dir.Wide(n.kept)), image);
  // The process now runs from the kept name, so removing that fails with an exception rather than
  // a false result. The same call succeeds below only because the child has been ended first.
  EXPECT_THROW(RemoveEntry(dir.Path(n.kept)), TWin32Error);

  ASSERT_TRUE(child.End());
  EXPECT_TRUE(RemoveEntry(dir.Path(n.kept)));
  EXPECT_EQ(Attributes(dir.Wide(n.kept)), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
