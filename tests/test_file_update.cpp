// Whole update runs against the loopback server: downloads, swaps, the question after a failed
// swap, clean-up, and the end of the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "platform/posix/Files.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "support/WindowFixture.h"

using test_support::kNoNewVersion;
using test_support::kSuccess;
using test_support::Question;
using test_support::ReadFile;
using test_support::Response;
using test_support::Server;
using test_support::Text;
using test_support::UpdateList;
using test_support::WindowTest;
using test_support::WriteFile;

namespace {

// Each test puts old copies into `app`, tells the loopback server what to answer, calls ServeList
// and clicks once. It then compares the dialogs, the files on disk and the requests the server
// received.
class FileUpdateTest : public WindowTest {
 protected:
  // A list of version 2.0 naming `urls` as FILE1, FILE2, ...; Config.ini at version 1.0.
  void ServeList(const std::vector<std::string>& urls) {
    // The list says 2.0 while Config.ini says 1.0, so a click finds a newer version and goes on to
    // the files. The list is served for every method because a run sends a HEAD for it before the
    // GET.
    UpdateList list("2.0");
    for (const std::string& url : urls) list.File(url, "2.0");
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    WriteConfig("/list.ini", "1.0");
  }
  // The nine rwx bits plus the set-id and sticky bits of `path`. It returns -1 when stat fails,
  // which no expected mode can equal, so a missing file fails the comparison.
  static int Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  }
};

TEST_F(FileUpdateTest, ANewerListBringsEveryFileDownSwapsThemInAndEndsTheProgram) {
  WriteFile(app / "a.txt", "old a");
  WriteFile(app / "b.dat", "old b");
  Server().file("/a.txt", "new a, longer");
  Server().file("/b.dat", "new b");
  Server().file("/c.ini", "brand new c");
  ServeList({Server().url("/a.txt"), Server().url("/b.dat"), Server().url("/c.ini")});
  Click();

  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(ReadFile(app / "a.txt"), "new a, longer");
  EXPECT_EQ(ReadFile(app / "b.dat"), "new b");
  EXPECT_EQ(ReadFile(app / "c.ini"), "brand new c");
  EXPECT_EQ(Names(), (std::set<std::string>{"a.txt", "b.dat", "c.ini"}));
  // The close freed the entries; the bar keeps the total of their sizes.
  EXPECT_TRUE(form->Run().FileList.empty());
  // The three new contents are 13, 5 and 11 bytes long, so a finished run leaves the bar full at
  // 29.
  EXPECT_EQ(form->pgbMajor->maximum(), 13 + 5 + 11);
  EXPECT_EQ(form->pgbMajor->value(), 29);

  // The order is part of the contract: the list first, then the size of every entry, and only then
  // the first file. The files are fetched in list order.
  EXPECT_EQ(
      Server().requestLines(),
      (std::vector<std::string>{"HEAD /list.ini", "GET /list.ini", "HEAD /a.txt", "HEAD /b.dat",
                                "HEAD /c.ini", "GET /a.txt", "GET /b.dat", "GET /c.ini"}));
  // The sizes come from a second client; the files come on the window's client, after the list.
  const auto reqs = Server().requests();
  // Fatal, because the checks below index reqs up to 7.
  ASSERT_EQ(reqs.size(), 8u);
  // Request 1 is the GET of the list, so its connection stands for the window's own client.
  const int windowConnection = reqs[1].connection;
  std::set<int> sizeConnections;  // the size queries are asked side by side
  for (int i = 2; i < 5; ++i) sizeConnections.insert(reqs[i].connection);
  EXPECT_EQ(sizeConnections.count(windowConnection), 0u);
  EXPECT_EQ(sizeConnections.size(), 3u);  // each size query disconnects
  for (int i = 5; i < 8; ++i) EXPECT_EQ(reqs[i].connection, windowConnection);
}

// Runs BuildFileList directly on a local list, so the server is asked for nothing. With FILE3
// empty among five keys, reading stops there: FILE1 and FILE2 become entries, while FILE4 and
// FILE5 are ignored although they hold URLs.
TEST_F(FileUpdateTest, TheListIsReadUpToTheFirstGapAndAtMost256Files) {
  const struct {
    const char* name;
    int keys;
    // The index of the key written without a URL. 0 means none, as the keys count from 1.
    int emptyKey;
    std::size_t entries;
  } cases[] = {{"300 keys", 300, 0, 256}, {"FILE3 empty", 5, 3, 2}, {"FILE1 empty", 5, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateList list("2.0");
    for (int i = 1; i <= c.keys; ++i)
      list.File(i == c.emptyKey ? "" : Server().url("/f" + std::to_string(i)));
    WriteFile(app / "list.ini", list.Text());
    form->Run().ListFile = app / "list.ini";
    form->Run().BuildFileList();
    ASSERT_EQ(form->Run().FileList.size(), c.entries);
    // back() on an empty list is undefined, so the case without entries stops at the size check.
    // For the others the last entry must be /f256 or /f2, which shows that the tail was cut off
    // and not the head.
    if (c.entries) {
      EXPECT_EQ(form->Run().FileList.back()->URL(), Server().url("/f" + std::to_string(c.entries)));
    }
  }
}

// HEAD and GET are answered separately, so the announced size can differ from the 7 bytes of
// "payload" that arrive. Without a usable size (a 404 shows 0, no length shows -1) the download is
// taken as it comes. An announced 3000000000, too large for a signed 32-bit integer, must survive
// unclipped in the label and then rejects the 7 bytes.
TEST_F(FileUpdateTest, AnnouncedSizesAreShownAndBindTheDownload) {
  const struct {
    const char* name;
    Response head;
    const char* shown;
    bool installed;  // a size that was announced must be the size that arrived
  } cases[] = {
      {"HEAD 404", {.status = 404, .reason = "Not Found"}, "0", true},
      {"no length", {.contentLength = false}, "-1", true},
      {"the same length", {}, "7", true},
      {"above 2 GiB",
       {.headers = {{"Content-Length", "3000000000"}}, .contentLength = false},
       "3000000000",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    WriteFile(app / "f.bin", "old");
    Response head = c.head;
    // Only a 200 answer with a length gets the body, and so announces 7. The 404 case and the
    // cases without a length of their own keep an empty one.
    if (head.status == 200 && head.contentLength) head.body = "payload";
    Server().on("HEAD", "/f.bin", head);
    Server().on("GET", "/f.bin", Response{.body = "payload"});
    ServeList({Server().url("/f.bin")});
    Click();
    EXPECT_EQ(Text(form->lbFileSize->text()), c.shown);
    EXPECT_EQ(ReadFile(app / "f.bin"), c.installed ? "payload" : "old");
    // The refused file raises the question first. The answer is Yes here, so the run still ends
    // with the success message.
    const std::vector<std::string> expected =
        c.installed ? std::vector<std::string>{kSuccess}
                    : std::vector<std::string>{Question("f.bin"), kSuccess};
    EXPECT_EQ(Messages(), expected);
    // A size of -1, 0 or 3000000000 must not push the bar out of its range.
    EXPECT_GE(form->pgbMajor->value(), form->pgbMajor->minimum());
    EXPECT_LE(form->pgbMajor->value(), form->pgbMajor->maximum());
    DeleteFile(app / "f.bin");
  }
}

TEST_F(FileUpdateTest, ADownloadThatDidNotArriveWholeIsNeverInstalled) {
  for (const bool goOn : {true, false}) {
    SCOPED_TRACE(goOn ? "answered Yes" : "answered No");
    StartClean();
    answerYes = goOn;
    WriteFile(app / "a.txt", "old a");
    WriteFile(app / "b.txt", "old b");
    // The answer promises 100000 bytes and the connection ends after 5000, so what arrives is
    // short of the announced size.
    Server().on("*", "/a.txt", Response{.body = std::string(100000, 'x'), .cutAfter = 5000});
    Server().file("/b.txt", "new b");
    ServeList({Server().url("/a.txt"), Server().url("/b.txt")});
    Click();

    // Fatal, because dialogs[0] is read next.
    ASSERT_GE(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].Kind, TDialogKind::YesNo);
    EXPECT_EQ(dialogs[0].Text, Question("a.txt"));
    EXPECT_EQ(dialogs[0].Caption, "错误");
    EXPECT_EQ(dialogs[0].Owner, form.get());
    EXPECT_EQ(ReadFile(app / "a.txt"), "old a");
    // Yes skips only the broken file, and b.txt still goes in. No ends the run, so b.txt stays old
    // although the server has it whole.
    EXPECT_EQ(ReadFile(app / "b.txt"), goOn ? "new b" : "old b");
    EXPECT_EQ(Messages().size(), goOn ? 2u : 1u);
    if (goOn) {
      EXPECT_EQ(Messages().back(), kSuccess);
    }
    // The window closes only when the run completes. After No it stays open.
    EXPECT_EQ(form->isVisible(), !goOn);
  }
}

TEST_F(FileUpdateTest, AFailedSwapAsksWhetherToGoOn) {
  for (const bool goOn : {false, true}) {
    SCOPED_TRACE(goOn ? "answered Yes" : "answered No");
    StartClean();
    answerYes = goOn;
    WriteFile(app / "a.txt", "old a");
    // a.txt comes first in the list and is swapped in before b.txt fails, so the test sees a run
    // that stopped halfway.
    std::filesystem::create_directory(app / "b.txt");  // nothing can take this name
    Server().file("/a.txt", "new a");
    Server().file("/b.txt", "new b");
    ServeList({Server().url("/a.txt"), Server().url("/b.txt")});
    Click();

    EXPECT_EQ(dialogs[0].Text, Question("b.txt"));
    EXPECT_EQ(ReadFile(app / "a.txt"), "new a");
    EXPECT_TRUE(std::filesystem::is_directory(app / "b.txt"));
    if (goOn) {
      EXPECT_EQ(Messages(), (std::vector<std::string>{Question("b.txt"), kSuccess}));
      // The old copy moves aside to a.txt.del during the swap. A run that goes to its end deletes
      // it; one ended by No leaves it beside the new file.
      EXPECT_FALSE(FileExists(app / "a.txt.del"));
    } else {
      EXPECT_EQ(Messages().size(), 1u);
      EXPECT_EQ(ReadFile(app / "a.txt.del"), "old a");  // the previous copy is kept
      EXPECT_TRUE(form->isVisible());
      EXPECT_EQ(ButtonText(), "升级");
    }
  }
}

TEST_F(FileUpdateTest, AListThatNamesConfigIniRaisesTheLocalVersion) {
  ServeList({Server().url("/Config.ini")});
  // The new Config.ini has to carry LISTADDRESS as well as VERSION, or the second click would have
  // no list to ask for.
  Server().file("/Config.ini",
                "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\n[INFO]\nVERSION=2.0\n");
  Click();
  ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
  // The successful run closed the window. The second click now compares the list's 2.0 with the
  // installed 2.0 and finds nothing newer.
  form->show();
  Click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{kSuccess, kNoNewVersion}));
}

TEST_F(FileUpdateTest, AReplacedFileKeepsItsPermissionBits) {
  const int modes[] = {0755, 0600, 0640};
  std::vector<std::string> urls;
  for (int mode : modes) {
    // std::to_string prints decimal, so mode 0755 gives the name f493, 0600 gives f384 and 0640
    // gives f416. The checking loop builds the names the same way.
    const std::string name = "f" + std::to_string(mode);
    WriteFile(app / name, "old");
    ::chmod((app / name).c_str(), mode);
    Server().file("/" + name, "#!/bin/sh\necho new\n");
    urls.push_back(Server().url("/" + name));
  }
  ServeList(urls);
  Click();
  ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
  for (int mode : modes) {
    SCOPED_TRACE(mode);
    const std::string path = app / ("f" + std::to_string(mode));
    EXPECT_EQ(ReadFile(path), "#!/bin/sh\necho new\n");
    EXPECT_EQ(Mode(path), mode);
  }
}

TEST_F(FileUpdateTest, NamesThatLeadOutOfTheDirectoryAreNeverRequested) {
  Server().file("/ok.txt", "fine");
  // Three kinds of bad last part: one with a backslash behind "..", one with a drive prefix, and a
  // bare "..". They are passed over without a question, and the good entry after them is still
  // installed.
  ServeList({Server().url("/..\\x.dll"), Server().url("/c:x.dll"), Server().url("/a/.."),
             Server().url("/ok.txt")});
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_EQ(ReadFile(app / "ok.txt"), "fine");
  EXPECT_EQ(Names(), std::set<std::string>{"ok.txt"});
  // Every method is checked, so not even a size query may go out for a refused name.
  for (const auto& r : Server().requests())
    EXPECT_TRUE(r.target == "/list.ini" || r.target == "/ok.txt") << r.method << " " << r.target;
}

}  // namespace
