// The run's file operations on the Windows bindings where a link holds one of the run's names:
// under Wine one made on the host, which Wine shows as the file it names. Nothing is read,
// written, appended, held, moved or removed through it, and what it names stays as it was.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "core/FileError.h"
#include "engine/RunFiles.h"
#include "platform/win32/files/FileHandle.h"
#include "platform/win32/files/Win32RunFiles.h"
#include "support/Files.h"
#include "support/WinTempDir.h"
#include "trust/FileCheck.h"
#include "trust/Sha256.h"

namespace {

using win32_test::Attributes;
using win32_test::MakeSymbolicLink;
using win32_test::ReadWholeFile;
using win32_test::TLink;
using win32_test::TWinTempDir;
using win32_test::WriteWholeFile;

constexpr char kVictim[] = "the victim's own bytes";

TFileCheck CheckOf(const std::string& bytes) {
  TSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return {static_cast<std::int64_t>(bytes.size()), hash.Final()};
}

// `app` holds the link `name` to ../outside/victim.txt, beside a.txt.
struct TLinkedApp {
  TWinTempDir root;
  std::string Path(const std::string& name) const { return root.Path("app\\" + name); }
  std::wstring Wide(const std::string& name) const { return root.Wide("app\\" + name); }
  std::wstring Victim() const { return root.Wide("outside\\victim.txt"); }
};

struct TLinkCase {
  const char* name;
  const char* link;  // the name in the application directory that the link takes
  std::function<void(TRunFiles&, const TLinkedApp&)> act;
  bool linkGoes;  // the link itself is removed (or replaced) by the operation
};

const TLinkCase kCases[] = {
    {"ACutOffDownloadIsNotTakenUp", "a.txt.bak",
     [](TRunFiles& f, const TLinkedApp& a) {
       EXPECT_EQ(f.Resume(a.Path("a.txt.bak"), 1000), nullptr);
     },
     false},
    {"AnInstalledFileIsNotUpToDate", "c.txt",
     [](TRunFiles& f, const TLinkedApp& a) {
       EXPECT_FALSE(f.Holds(a.Path("c.txt"), CheckOf(kVictim)));
     },
     false},
    {"ASmallFileIsNotRead", "list.ini",
     [](TRunFiles& f, const TLinkedApp& a) {
       EXPECT_EQ(f.ReadSmallFile(a.Path("list.ini"), 1000), std::nullopt);
     },
     false},
    {"TheLogIsNotAppendedTo", "update.log",
     [](TRunFiles& f, const TLinkedApp& a) {
       EXPECT_NE(f.AppendLog(a.Path("update.log"), "a line", 1 << 20), "");
     },
     false},
    {"TheLockIsNotTaken", ".updater.lock",
     [](TRunFiles& f, const TLinkedApp& a) { EXPECT_THROW(f.Lock(a.Path("")), EFileError); },
     false},
    {"AKeptCopysNameIsCleared", "a.txt.del",
     [](TRunFiles& f, const TLinkedApp& a) { EXPECT_TRUE(f.Delete(a.Path("a.txt.del"))); }, true},
    {"ADownloadsNameIsCleared", "a.txt.bak",
     [](TRunFiles& f, const TLinkedApp& a) {
       auto work = f.Create(a.Path("a.txt.bak"));
       work->Write("new", 3);
       work->Close();
       EXPECT_EQ(ReadWholeFile(a.Wide("a.txt.bak")), "new");
     },
     true},
    {"TheStatesNewCopyIsMade", ".updater-state.new",
     [](TRunFiles& f, const TLinkedApp& a) {
       f.WriteWhole(a.Path(".updater-state"), a.Path(".updater-state.new"), "state");
       EXPECT_EQ(ReadWholeFile(a.Wide(".updater-state")), "state");
     },
     true},
    {"AnInstalledLinkIsReplaced", "b.txt",
     [](TRunFiles& f, const TLinkedApp& a) {
       ASSERT_TRUE(WriteWholeFile(a.Wide("b.txt.bak"), "new b"));
       EXPECT_EQ(f.SwapIn(a.Path("b.txt"), a.Path("b.txt.bak"), a.Path("b.txt.del")), "");
       EXPECT_EQ(ReadWholeFile(a.Wide("b.txt")), "new b");
       EXPECT_TRUE(f.Delete(a.Path("b.txt.del")));
     },
     true},
};

void PrintTo(const TLinkCase& c, std::ostream* out) {
  *out << c.name;
}

class LinkAtARunName : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(LinkAtARunName, NeverReachesWhatItNames) {
  const TLinkCase& c = GetParam();
  const TLinkedApp app;
  ASSERT_TRUE(CreateDirectoryW(app.root.Wide("app").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(app.root.Wide("outside").c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(app.Victim(), kVictim));
  ASSERT_TRUE(WriteWholeFile(app.Wide("a.txt"), "installed a"));
  ASSERT_NE(MakeSymbolicLink(app.root.Wide("app"), "../outside/victim.txt", c.link), TLink::None);
  const DWORD attributes = Attributes(app.Victim());
  TWin32RunFiles files;
  c.act(files, app);
  EXPECT_EQ(ReadWholeFile(app.Victim()), kVictim);
  EXPECT_EQ(Attributes(app.Victim()), attributes);
  if (!c.linkGoes) {
    // Still there as the link it was: what it names shows through it, untouched.
    EXPECT_EQ(ReadWholeFile(app.Wide(c.link)), kVictim);
  } else {
    EXPECT_NE(ReadWholeFile(app.Wide(c.link)), kVictim);
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, LinkAtARunName, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Wine renames what a host link names, so an installed link it could not replace in one
// rename (here what it names is open as a running program is: renames shared, writes not) is
// left, and the copy with it.
TEST(LinkAtAnInstalledName, IsNeverRenamedAwayUnderWine) {
  const TLinkedApp app;
  ASSERT_TRUE(CreateDirectoryW(app.root.Wide("app").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(app.root.Wide("outside").c_str(), nullptr));
  ASSERT_TRUE(WriteWholeFile(app.Victim(), kVictim));
  const TLink link = MakeSymbolicLink(app.root.Wide("app"), "../outside/victim.txt", "b.txt");
  ASSERT_NE(link, TLink::None);
  if (link == TLink::Seen) GTEST_SKIP() << "Windows renames its own links, not what they name";
  ASSERT_TRUE(WriteWholeFile(app.Wide("b.txt.bak"), "new b"));
  {
    const TFileHandle held(CreateFileW(app.Victim().c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
    ASSERT_TRUE(held);
    EXPECT_NE(
        TWin32RunFiles().SwapIn(app.Path("b.txt"), app.Path("b.txt.bak"), app.Path("b.txt.del")),
        "");
  }
  EXPECT_EQ(ReadWholeFile(app.Victim()), kVictim);
  EXPECT_EQ(ReadWholeFile(app.Wide("b.txt")), kVictim);
  EXPECT_EQ(ReadWholeFile(app.Wide("b.txt.bak")), "new b");
  EXPECT_EQ(Attributes(app.Wide("b.txt.del")), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
