// Work files on real files under Wine: always a new file, whatever held the name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win32/files/NewFile.h"
#include "platform/win32/files/RemoveEntry.h"
#include "platform/win32/system/SystemError.h"
#include "support/Files.h"
#include "support/WinTempDir.h"

namespace {

using win32_test::Attributes;
using win32_test::MakeSymbolicLink;
using win32_test::ReadWholeFile;
using win32_test::TLink;
using win32_test::TWinTempDir;
using win32_test::WriteWholeFile;

// Puts something at a work file's name, makes the work file there, and checks that the name then
// holds new content while whatever shared the name's data or was linked from it is unchanged. Each
// test has its own temporary directory, and the tests that run through cases make a fresh one for
// every case. MakeSymbolicLink reports how Wine shows the link it made; for a link to a directory,
// TLink::SeenThrough means that a refusal is expected instead of a removal. The last tests call
// RemoveEntry directly and hold it to the same rules.
constexpr char kInstalled[] = "自动升级.exe";
constexpr char kWork[] = "自动升级.exe.bak";

// An exception from any of the three steps goes straight to the caller, which is how the tests
// that expect a refusal see it.
void WriteNewCopy(const std::string& path, const std::string& content) {
  TFileHandle file = CreateWorkFile(path);
  WriteAll(file, content, path);
  FlushFile(file, path);
}

TEST(WorkFile, IsANewFileWhateverHeldTheName) {
  const struct {
    const char* what;
    // Returns whether the setup worked, so that a failed setup stops the test instead of passing
    // as the plain case.
    std::function<bool(const TWinTempDir&)> arrange;
  } cases[] = {
      {"nothing", [](const TWinTempDir&) { return true; }},
      {"a leftover copy",
       [](const TWinTempDir& d) { return WriteWholeFile(d.Wide(kWork), "leftover"); }},
      {"a read-only leftover",
       [](const TWinTempDir& d) {
         // Written first and marked afterwards, since a read-only file cannot be opened for
         // writing.
         return WriteWholeFile(d.Wide(kWork), "leftover") &&
                SetFileAttributesW(d.Wide(kWork).c_str(), FILE_ATTRIBUTE_READONLY);
       }},
      {"a hidden leftover",
       [](const TWinTempDir& d) {
         // Windows denies CREATE_ALWAYS on a hidden file unless the caller asks for that attribute
         // too, so overwriting in place would not do here.
         return WriteWholeFile(d.Wide(kWork), "leftover") &&
                SetFileAttributesW(d.Wide(kWork).c_str(), FILE_ATTRIBUTE_HIDDEN);
       }},
      {"a hard link of the installed file",
       [](const TWinTempDir& d) {
         // Both names now stand for one file. Writing into it through the work name would turn the
         // installed content into "new".
         return CreateHardLinkW(d.Wide(kWork).c_str(), d.Wide(kInstalled).c_str(), nullptr);
       }},
      {"a hard link of a read-only installed file",
       [](const TWinTempDir& d) {
         // Attributes belong to the file and not to the name, so the link is read-only as well,
         // and clearing the flag through it would clear it for the installed file.
         return SetFileAttributesW(d.Wide(kInstalled).c_str(), FILE_ATTRIBUTE_READONLY) &&
                CreateHardLinkW(d.Wide(kWork).c_str(), d.Wide(kInstalled).c_str(), nullptr);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TWinTempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.Wide(kInstalled), "installed"));
    ASSERT_TRUE(c.arrange(dir));
    // Read after the setup, so the case that makes the installed file read-only expects it to stay
    // so.
    const DWORD installedAttributes = Attributes(dir.Wide(kInstalled));
    WriteNewCopy(dir.Path(kWork), "new");
    EXPECT_EQ(ReadWholeFile(dir.Wide(kWork)), "new");
    EXPECT_EQ(ReadWholeFile(dir.Wide(kInstalled)), "installed");
    EXPECT_EQ(Attributes(dir.Wide(kInstalled)), installedAttributes);
    // Only these two bits are compared, as a new file may carry others, such as the archive bit.
    EXPECT_EQ(Attributes(dir.Wide(kWork)) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
  }
}

// Wine cannot remove a host link to a directory without reaching the directory, so there the
// name is refused with its path, and the directory stays.
void ExpectRefusedWithPath(const std::function<void()>& act, const std::string& path) {
  // Only TWin32Error is caught; any other exception leaves the function and fails the test.
  try {
    act();
    ADD_FAILURE() << "done";
  } catch (const TWin32Error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

TEST(WorkFile, ALinkAtTheNameIsRemovedAndNeverFollowed) {
  for (const bool toADirectory : {false, true}) {
    SCOPED_TRACE(toADirectory ? "a link to a directory" : "a link to the installed file");
    const TWinTempDir dir;
    ASSERT_TRUE(WriteWholeFile(dir.Wide(kInstalled), "installed"));
    ASSERT_TRUE(CreateDirectoryW(dir.Wide("folder").c_str(), nullptr));
    // Shows at the end whether removing the link reached into the directory behind it.
    ASSERT_TRUE(WriteWholeFile(dir.Wide("folder\\inside"), "inside"));
    const TLink link = MakeSymbolicLink(dir.Dir(), toADirectory ? "folder" : kInstalled, kWork);
    ASSERT_NE(link, TLink::None);
    // Only a directory seen through its link may be refused. A link that shows as a link, and any
    // link to a file, must give way to the new file.
    if (link == TLink::SeenThrough && toADirectory) {
      ExpectRefusedWithPath([&] { WriteNewCopy(dir.Path(kWork), "new"); }, dir.Path(kWork));
    } else {
      WriteNewCopy(dir.Path(kWork), "new");
      EXPECT_EQ(ReadWholeFile(dir.Wide(kWork)), "new");
    }
    EXPECT_EQ(ReadWholeFile(dir.Wide(kInstalled)), "installed");
    EXPECT_EQ(ReadWholeFile(dir.Wide("folder\\inside")), "inside");
  }
}

// A link made on the host, which Wine shows as the file it names: at a work name it goes,
// whatever it names and wherever that is, and what it names stays as it was; the next run finds
// the name as free as the first.
TEST(WorkFile, AHostLinkAtTheNameGoesAndWhatItNamesStays) {
  const struct {
    const char* what;
    const char* target;  // from the application directory
  } cases[] = {
      {"a file outside the directory", "../outside/victim.txt"},
      {"a read-only file outside", "../outside/read-only.txt"},
      {"the installed file", kInstalled},
      {"nothing", "../outside/missing.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TWinTempDir root;
    ASSERT_TRUE(CreateDirectoryW(root.Wide("app").c_str(), nullptr));
    // A sibling of the application directory, so the targets are reached through ".." from the
    // link.
    ASSERT_TRUE(CreateDirectoryW(root.Wide("outside").c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(root.Wide("outside\\victim.txt"), "victim"));
    ASSERT_TRUE(WriteWholeFile(root.Wide("outside\\read-only.txt"), "read-only"));
    ASSERT_TRUE(
        SetFileAttributesW(root.Wide("outside\\read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string installed = std::string("app\\") + kInstalled;
    const std::string work = std::string("app\\") + kWork;
    ASSERT_TRUE(WriteWholeFile(root.Wide(installed), "installed"));
    ASSERT_NE(MakeSymbolicLink(root.Wide("app"), c.target, kWork), TLink::None);
    // The first round meets the link, the second the ordinary file that the first one left.
    for (const std::string content : {"first run", "next run"}) {
      SCOPED_TRACE(content);
      EXPECT_NO_THROW(WriteNewCopy(root.Path(work), content));
      EXPECT_EQ(ReadWholeFile(root.Wide(work)), content);
    }
    EXPECT_EQ(ReadWholeFile(root.Wide("outside\\victim.txt")), "victim");
    EXPECT_EQ(ReadWholeFile(root.Wide("outside\\read-only.txt")), "read-only");
    // Deleting or writing through the link would first have to clear this flag on the target, so
    // it is checked beside the content.
    EXPECT_TRUE(Attributes(root.Wide("outside\\read-only.txt")) & FILE_ATTRIBUTE_READONLY);
    // Creating a file through a dangling link would make its target, so the target must still be
    // absent.
    EXPECT_EQ(Attributes(root.Wide("outside\\missing.txt")), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadWholeFile(root.Wide(installed)), "installed");
  }
}

// A link to a name that does not exist: the work file is made, or refused with its path, but
// the link's target never comes into being.
TEST(WorkFile, ALinkToNothingNeverReceivesTheBytes) {
  const TWinTempDir dir;
  ASSERT_NE(MakeSymbolicLink(dir.Dir(), "target.exe", kWork), TLink::None);
  try {
    WriteNewCopy(dir.Path(kWork), "new");
    EXPECT_EQ(ReadWholeFile(dir.Wide(kWork)), "new");
  } catch (const TWin32Error& e) {
    EXPECT_NE(std::string(e.what()).find(dir.Path(kWork)), std::string::npos) << e.what();
  }
  // Checked after success and after refusal alike; INVALID_FILE_ATTRIBUTES stands for a name that
  // is not there.
  EXPECT_EQ(Attributes(dir.Wide("target.exe")), INVALID_FILE_ATTRIBUTES);
}

TEST(WorkFile, RefusesADirectoryAtTheNameAndLeavesIt) {
  const TWinTempDir dir;
  ASSERT_TRUE(CreateDirectoryW(dir.Wide(kWork).c_str(), nullptr));
  // The file makes the directory non-empty and shows afterwards that nothing in it was touched.
  ASSERT_TRUE(WriteWholeFile(dir.Wide(std::string(kWork) + "\\inside"), "kept"));
  try {
    CreateWorkFile(dir.Path(kWork));
    ADD_FAILURE() << "created";
  } catch (const TWin32Error& e) {
    EXPECT_NE(std::string(e.what()).find("directory holds the name " + dir.Path(kWork)),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ReadWholeFile(dir.Wide(std::string(kWork) + "\\inside")), "kept");
}

TEST(WorkFile, ErrorsSayWhichPathAndTheSystemsReason) {
  const TWinTempDir dir;
  // The parent directory is what is missing, hence code 3, path not found, and not 2, file not
  // found.
  const std::string missing = dir.Path("no such dir\\a.bak");
  try {
    CreateWorkFile(missing);
    ADD_FAILURE() << "created";
  } catch (const TWin32Error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(missing), std::string::npos) << what;
    EXPECT_EQ(e.Code(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) << what;
    EXPECT_NE(what.find("(3)"), std::string::npos) << what;
  }
}

TEST(WorkFile, TakesOnlyAbsolutePaths) {
  // "\a.bak" lacks a drive, and "C:a.bak" is relative to the current directory of drive C, so
  // neither names one fixed place.
  for (const char* path : {"a.bak", "dir\\a.bak", "\\a.bak", "C:a.bak", "..\\a.bak", ""}) {
    SCOPED_TRACE(path);
    try {
      CreateWorkFile(path);
      ADD_FAILURE() << "created";
    } catch (const TWin32Error& e) {
      EXPECT_EQ(e.Code(), static_cast<DWORD>(ERROR_BAD_PATHNAME)) << e.what();
    }
  }
}

TEST(RemoveEntry, RemovesReadOnlyFilesAndHardLinksAndSaysWhetherThereWasOne) {
  const TWinTempDir dir;
  // A name that is not there is an answer, not an error.
  EXPECT_FALSE(RemoveEntry(dir.Path("absent")));
  ASSERT_TRUE(WriteWholeFile(dir.Wide("installed"), "installed"));
  ASSERT_TRUE(SetFileAttributesW(dir.Wide("installed").c_str(), FILE_ATTRIBUTE_READONLY));
  const DWORD installedAttributes = Attributes(dir.Wide("installed"));
  // Made after the flag is set, so both names share a read-only file.
  ASSERT_TRUE(
      CreateHardLinkW(dir.Wide("hard link").c_str(), dir.Wide("installed").c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(dir.Wide("read-only"), "x"));
  ASSERT_TRUE(SetFileAttributesW(dir.Wide("read-only").c_str(), FILE_ATTRIBUTE_READONLY));
  for (const char* name : {"hard link", "read-only"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(RemoveEntry(dir.Path(name)));
    EXPECT_EQ(Attributes(dir.Wide(name)), INVALID_FILE_ATTRIBUTES);
    // The second call finds the name free and says so, which shows that the first one really
    // removed it.
    EXPECT_FALSE(RemoveEntry(dir.Path(name)));
  }
  EXPECT_EQ(ReadWholeFile(dir.Wide("installed")), "installed");
  // Windows does not delete a read-only file through DeleteFileW, and clearing the flag on the
  // hard link clears it for this name too. Whatever the removal does about that, the flag must be
  // in place afterwards.
  EXPECT_EQ(Attributes(dir.Wide("installed")), installedAttributes);
}

TEST(RemoveEntry, RemovesLinksAndNotWhatTheyName) {
  const TWinTempDir dir;
  ASSERT_TRUE(WriteWholeFile(dir.Wide("target"), "target"));
  ASSERT_TRUE(CreateDirectoryW(dir.Wide("folder").c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(dir.Wide("folder\\inside"), "inside"));
  const TLink fileLink = MakeSymbolicLink(dir.Dir(), "target", "file link");
  const TLink folderLink = MakeSymbolicLink(dir.Dir(), "folder", "folder link");
  ASSERT_NE(fileLink, TLink::None);
  ASSERT_NE(folderLink, TLink::None);
  EXPECT_TRUE(RemoveEntry(dir.Path("file link")));
  EXPECT_EQ(Attributes(dir.Wide("file link")), INVALID_FILE_ATTRIBUTES);
  // A file link goes in either form, but a directory that Wine shows in place of its link is
  // refused, as for work files.
  if (folderLink == TLink::SeenThrough) {
    ExpectRefusedWithPath([&] { RemoveEntry(dir.Path("folder link")); }, dir.Path("folder link"));
  } else {
    EXPECT_TRUE(RemoveEntry(dir.Path("folder link")));
    EXPECT_EQ(Attributes(dir.Wide("folder link")), INVALID_FILE_ATTRIBUTES);
  }
  // Both targets are checked last, after a removal as well as after a refusal.
  EXPECT_EQ(ReadWholeFile(dir.Wide("target")), "target");
  EXPECT_EQ(ReadWholeFile(dir.Wide("folder\\inside")), "inside");
}

}  // namespace
