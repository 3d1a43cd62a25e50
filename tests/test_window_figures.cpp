// What the window shows between transfers and after a run: the bars, the rate and the file's
// name keep their last values until the next transfer begins, a bar of range 0..0 is drawn
// empty, the overall bar keeps its range through the list; and which requests carry which
// cookies.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/SizeQueries.h"
#include "support/ChildProcess.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "support/WindowFixture.h"

using test_support::ChildProcess;
using test_support::kNoNewVersion;
using test_support::kSuccess;
using test_support::Question;
using test_support::Response;
using test_support::Server;
using test_support::Text;
using test_support::UpdateList;
using test_support::WindowTest;
using test_support::WriteFile;

namespace {

// Drives whole runs against a local test server and reads the window's figures, and the Cookie
// headers the server recorded, once each run has ended. A single test walks a table of rows; for
// each it opens a fresh window, lets the row serve its files and click, then lets the row check.
// Hooks that act in mid-run, through During or onDialog, are set before the click that starts the
// run. The helpers turn labels and bars into plain values, so a check can compare a bar's range
// and position in one go.
class WindowFiguresTest : public WindowTest {
 protected:
  // A window as the program opens it, in an empty application directory.
  void FreshWindow() {
    StartClean();
    onDialog = nullptr;
    answerYes = true;
    // The rows share one application directory, so what an earlier row installed is removed here;
    // otherwise a file or Config.ini left behind could change the next run.
    for (const auto& e : std::filesystem::directory_iterator(app.path()))
      std::filesystem::remove_all(e.path());
    // Replacing the window also puts the labels and bars back to their opening values, which
    // several rows expect to find untouched.
    form = std::make_unique<TfrmMain>(LinuxPlatform(), place);
    form->show();
  }
  // A newer list naming the server's files `names`, against Config.ini at 1.0.
  void ServeList(const std::vector<std::string>& names) {
    UpdateList list("2.0");
    for (const std::string& name : names) list.File(Server().url("/" + name));
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    WriteConfig("/list.ini", "1.0");
  }
  // Cancels the run once the bar of the file `name` has moved.
  void CancelWhenMoving(const std::string& name) {
    // Both conditions are needed: the minor bar also shows the list's own transfer and keeps its
    // last value until the next one begins, so a value above 0 alone could belong to an earlier
    // transfer.
    During([this, name] { return Name() == name && form->pgbMinor->value() > 0; },
           [this] { Click(); });
  }
  std::string Name() const { return Text(form->lbCurrentDownloadFileName->text()); }
  std::string Rate() const { return Text(form->lbTransfersRate->text()); }
  // A rate as a transfer shows it; "0.0KB/S" would take one slower than 50 bytes a second.
  void ExpectATransfersRate() const {
    // The digit after the point tells a measured rate from the opening text "0KB/S", which does
    // not match.
    EXPECT_TRUE(
        QRegularExpression("^[0-9]+\\.[0-9]KB/S$").match(QString::fromStdString(Rate())).hasMatch())
        << Rate();
    EXPECT_NE(Rate(), "0.0KB/S");
  }
  static TBarState Bar(const QProgressBar* bar) {
    EXPECT_EQ(bar->minimum(), 0);
    return {bar->maximum(), bar->value()};
  }
  // Whether `bar` looks exactly as an empty bar of range 0..1 does.
  static bool DrawnEmpty(QProgressBar* bar) {
    // The picture is taken before the range is touched, since the same bar is then emptied to draw
    // the one it is compared with.
    const QImage shown = bar->grab().toImage();
    const int maximum = bar->maximum();
    const int value = bar->value();
    bar->setRange(0, 1);
    bar->setValue(0);
    const QImage empty = bar->grab().toImage();
    // The range goes back before the value: in a range of 0..1, setValue(5000) would be ignored as
    // out of range.
    bar->setRange(0, maximum);
    bar->setValue(value);
    // Two null images compare equal, so a grab that failed must not count as a match.
    return !shown.isNull() && shown == empty;
  }
  // The Cookie header of each recorded request for `target` ("" for none).
  static std::vector<std::string> Cookies(const std::string& method, const std::string& target) {
    // There is one entry for each matching request, so comparing with a vector of one element also
    // proves that the request was made exactly once.
    std::vector<std::string> out;
    for (const auto& r : Server().requests())
      if (r.method == method && r.target == target) out.push_back(r.header("Cookie"));
    return out;
  }
};

// One scenario: run serves the files and clicks, check reads what is left in the window and in the
// server's record.
struct Row {
  const char* name;
  std::function<void()> run;
  std::function<void()> check;
};

TEST_F(WindowFiguresTest, FiguresNamesBarsAndCookiesAsEachRunLeavesThem) {
  // At 1000 bytes every 100 ms this body would take about 60 seconds, which leaves ample time to
  // cancel while the bar is moving. The rows hold it, host and noteShown by reference, so all
  // three are declared before the table.
  const std::string slow(600000, 's');
  std::unique_ptr<ChildProcess> host;
  bool noteShown = false;
  const Row rows[] = {
      {"a file's bar and rate stay after success",
       [&] {
         Server().file("/f.bin", std::string(5000, 'f'));
         ServeList({"f.bin"});
         Click();
       },
       [&] {
         EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
         EXPECT_EQ(Bar(form->pgbMinor), (TBarState{5000, 5000}));
         ExpectATransfersRate();
         EXPECT_EQ(Name(), "f.bin");
       }},
      {"a file's bar and rate stay after a cancel",
       [&] {
         WriteFile(app / "f.bin", "installed");
         Server().on("*", "/f.bin",
                     Response{.body = slow, .trickleBytes = 1000, .trickleIntervalMs = 100});
         ServeList({"f.bin"});
         CancelWhenMoving("f.bin");
         Click();
       },
       [&] {
         EXPECT_TRUE(dialogs.empty());
         // The range is the announced size of the whole file, although only a part of it arrived.
         EXPECT_EQ(form->pgbMinor->maximum(), int(slow.size()));
         EXPECT_GT(form->pgbMinor->value(), 0);
         ExpectATransfersRate();
         EXPECT_EQ(Name(), "f.bin");
       }},
      {"the last file's bar and rate stay at a question and after its No",
       [&] {
         WriteFile(app / "b.bin", "installed");
         Server().file("/a.bin", std::string(3000, 'a'));
         // The connection is cut after 1000 of 5000 bytes, which makes the file fail and brings up
         // the question.
         Server().on("*", "/b.bin", Response{.body = std::string(5000, 'b'), .cutAfter = 1000});
         ServeList({"a.bin", "b.bin"});
         answerYes = false;
         // The figures are read here while the question is open, and again in check after the No,
         // so a reset at either moment is caught.
         onDialog = [&](const TDialogRequest&) {
           EXPECT_EQ(Bar(form->pgbMinor), (TBarState{5000, 1000}));
           ExpectATransfersRate();
         };
         Click();
       },
       [&] {
         EXPECT_EQ(Messages(), std::vector<std::string>{Question("b.bin")});
         EXPECT_EQ(Bar(form->pgbMinor), (TBarState{5000, 1000}));
         ExpectATransfersRate();
         // Both sizes make up the range, 3000 + 5000 = 8000; all of a.bin and the part of b.bin
         // that came make up the value, 3000 + 1000 = 4000.
         EXPECT_EQ(Bar(form->pgbMajor), (TBarState{8000, 4000}));
       }},
      {"the name stays when the list is up to date",
       [&] {
         Server().on("*", "/list.ini", Response{.body = UpdateList("1.0").Text()});
         WriteConfig("/list.ini", "1.0");
         Click();
       },
       [&] {
         EXPECT_EQ(Messages(), std::vector<std::string>{kNoNewVersion});
         EXPECT_EQ(Name(), "...");
         EXPECT_EQ(Text(form->lbFileSize->text()), "0");
       }},
      {"the name stays when a newer list names no file",
       [&] {
         ServeList({});
         Click();
       },
       [&] {
         EXPECT_TRUE(dialogs.empty());
         // No dialog appears in this case, so the recorded GET is the proof that the run took
         // place at all.
         EXPECT_EQ(Server().count("GET", "/list.ini"), 1);
         EXPECT_EQ(Name(), "...");
       }},
      {"the wait for the application shows over the name, then the name again",
       [&] {
         host = std::make_unique<ChildProcess>(
             test_support::ChildOptions{{"/bin/sh", "-c", "sleep 60"}, {}, "/", app / "host.out"});
         // The run waits for this process to end; the child sleeps for 60 seconds, so it is still
         // alive when the note is looked for.
         form->Run().SetWaitPid(host->Pid());
         Server().file("/f.bin", "new f");
         ServeList({"f.bin"});
         During([&] { return Name() == "等待程序退出"; },
                [&] {
                  noteShown = true;
                  // Ending the child ends the wait, and the run can go on to its success message.
                  host->Kill();
                });
         Click();
       },
       [&] {
         EXPECT_TRUE(noteShown);
         EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
         EXPECT_EQ(Name(), "f.bin");
       }},
      {"a list of no announced length leaves an empty current bar",
       [&] {
         // A chunked answer carries no Content-Length, so the bar gets no maximum and ends at
         // 0..0. Qt would normally draw that range as a busy indicator, hence the comparison of
         // pictures in check.
         Server().on("*", "/list.ini", Response{.body = UpdateList("1.0").Text(), .chunked = true});
         WriteConfig("/list.ini", "1.0");
         Click();
       },
       [&] {
         EXPECT_EQ(Messages(), std::vector<std::string>{kNoNewVersion});
         EXPECT_EQ(Bar(form->pgbMinor), (TBarState{0, 0}));
         EXPECT_TRUE(DrawnEmpty(form->pgbMinor));
         EXPECT_FALSE(DrawnEmpty(form->pgbMajor));  // the list filled it
       }},
      {"a cancelled run of unknown sizes leaves an empty overall bar",
       [&] {
         WriteFile(app / "f.bin", "installed");
         // Without a length in the HEAD answer the file's size is unknown before its transfer, and
         // the overall bar has no total to use as its range.
         Server().on("HEAD", "/f.bin", Response{.contentLength = false});
         Server().on("GET", "/f.bin",
                     Response{.body = slow, .trickleBytes = 1000, .trickleIntervalMs = 100});
         ServeList({"f.bin"});
         CancelWhenMoving("f.bin");
         Click();
       },
       [&] {
         EXPECT_TRUE(dialogs.empty());
         EXPECT_EQ(ButtonText(), "升级");
         EXPECT_EQ(Bar(form->pgbMajor), (TBarState{0, 0}));
         EXPECT_TRUE(DrawnEmpty(form->pgbMajor));
       }},
      {"the overall bar follows the list in the range it has",
       [&] {
         std::string list = UpdateList("1.0").Text() + ";";
         // Pads the list to exactly 67 bytes, the last being the newline. The text with its ";"
         // must not exceed 66 bytes, or the unsigned subtraction wraps round to a huge count.
         list += std::string(67 - list.size() - 1, 'p') + "\n";
         ASSERT_EQ(list.size(), 67u);
         Server().on("*", "/list.ini", Response{.body = list});
         WriteConfig("/list.ini", "1.0");
         Click();
       },
       [&] {
         EXPECT_EQ(Messages(), std::vector<std::string>{kNoNewVersion});
         // The list's 67 bytes are set as a plain value in the opening range of 0..100, whereas
         // the current bar takes the list's length as its range.
         EXPECT_EQ(Bar(form->pgbMajor), (TBarState{100, 67}));
         EXPECT_EQ(Bar(form->pgbMinor), (TBarState{67, 67}));
       }},
      {"the size queries share their cookies, apart from the window's",
       [&] {
         // f1 answers at once with a cookie; the rest of the first round and the query after
         // it hold until the server drops them, and so does the last round: each query from
         // the second round on starts after f1's answer, on each of the queries' connections.
         constexpr int kRound = static_cast<int>(TSizeQueries::kParallel);
         UpdateList list("2.0");
         // Two full rounds and one more: if kParallel were 4, there would be 9 files.
         for (int i = 1; i <= 2 * kRound + 1; ++i) {
           const std::string target = "/f" + std::to_string(i);
           list.File(Server().url(target));
           Server().on("HEAD", target, Response{.stallBeforeHeaders = true});
           Server().on("GET", target, Response{.body = target});
         }
         // Set after the loop, so that it takes the place of the stalled answer the loop gave to
         // /f1.
         Server().on("HEAD", "/f1", Response{.headers = {{"Set-Cookie", "s=sizes"}}});
         // The window's own cookie, set by the list.
         Server().on("*", "/list.ini",
                     Response{.headers = {{"Set-Cookie", "w=window"}}, .body = list.Text()});
         WriteConfig("/list.ini", "1.0");
         // Once all queries under way are held (twice), they are dropped.
         int dropped = 0;
         During(
             [&] {
               int heads = 0;
               for (const auto& r : Server().requests())
                 heads += r.method == "HEAD" && r.target.starts_with("/f");
               // Before the first drop the server has seen f1, the other kRound - 1 of the first
               // round and the one that followed f1, kRound + 1 in all; each drop lets kRound more
               // start. With kRound at 4 the drops come at 5 and at 9 requests.
               if (heads != kRound + 1 + kRound * dropped) return false;
               Server().dropConnections();
               // The condition itself does the dropping, so the action passed to During is empty;
               // it reports true only at the second drop.
               return ++dropped == 2;
             },
             [] {});
         Click();
       },
       [&] {
         EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
         constexpr int kRound = static_cast<int>(TSizeQueries::kParallel);
         // From f(kRound + 1) on, a query starts only after f1 has answered, so the cookie is
         // certain to be there. Those from f2 to f(kRound) may have started earlier, so below they
         // may carry it or nothing, but not the window's cookie.
         for (int i = kRound + 1; i <= 2 * kRound + 1; ++i) {
           SCOPED_TRACE(i);
           EXPECT_EQ(Cookies("HEAD", "/f" + std::to_string(i)),
                     std::vector<std::string>{"s=sizes"});
         }
         for (int i = 1; i <= 2 * kRound + 1; ++i) {
           SCOPED_TRACE(i);
           EXPECT_EQ(Cookies("GET", "/f" + std::to_string(i)),
                     std::vector<std::string>{"w=window"});
           for (const std::string& cookie : Cookies("HEAD", "/f" + std::to_string(i)))
             EXPECT_TRUE(cookie.empty() || cookie == "s=sizes") << cookie;
         }
         // f1's query went out before any size query had received a cookie, and the list's cookie
         // must not show up in it.
         EXPECT_EQ(Cookies("HEAD", "/f1"), std::vector<std::string>{""});
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FreshWindow();
    row.run();
    row.check();
  }
}

}  // namespace
