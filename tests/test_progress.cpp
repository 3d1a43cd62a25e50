// The window during a transfer: bars, rate, and a cancel or close that stops the run cleanly.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <clocale>

#include "platform/posix/Files.h"
#include "support/UpdateList.h"
#include "support/WindowFixture.h"

using test_support::ReadFile;
using test_support::Response;
using test_support::Server;
using test_support::Text;
using test_support::UpdateList;
using test_support::WindowTest;
using test_support::WriteFile;

namespace {

// Runs the updater's window against the loopback server and reads its widgets and run state. A
// test sets the server's answers and Config.ini first, then calls Click(), which returns once the
// run is over. To act in mid-run, a test arms During() with a condition and an action before that
// Click(), so the action runs while the outer Click() is still on the stack. Flags set inside the
// action therefore record the state during the run, and the expectations after Click() cover the
// state it leaves.
class ProgressTest : public WindowTest {
 protected:
  // A newer list naming one file, with the file served as given.
  void ServeUpdate(const Response& file) {
    Server().on("*", "/list.ini",
                Response{.body = UpdateList("2.0").File(Server().url("/big.bin")).Text()});
    Server().on("*", "/big.bin", file);
    // 1.0 is older than the list's 2.0, so the run goes on to download big.bin.
    WriteConfig("/list.ini", "1.0");
    WriteFile(app / "big.bin", "installed");
  }
  bool DownloadingFile() const {
    return Text(form->lbCurrentDownloadFileName->text()) == "big.bin";
  }
  // Generous: each slow body below would take a minute to arrive in full.
  Response Slow() const {
    // 600000 bytes in pieces of 1000 make 600 pieces, 100 ms apart.
    return {.body = std::string(600000, 'n'), .trickleBytes = 1000, .trickleIntervalMs = 100};
  }
};

TEST_F(ProgressTest, BarsFollowTheListTransfer) {
  // The list's version equals the installed one, so the list is the only transfer; the padding
  // line takes it past 200000 bytes.
  const std::string list = UpdateList("1.0").Line(";" + std::string(200000, 'p')).Text();
  const struct {
    const char* name;
    bool chunked;
    // A chunked answer announces no length, so the bar's maximum and value are both expected to be
    // 0, while Progress() still counts the bytes that came.
    int minorMax;
  } cases[] = {{"announced length", false, int(list.size())}, {"no length", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server().on("*", "/list.ini", Response{.body = list, .chunked = c.chunked});
    WriteConfig("/list.ini", "1.0");
    Click();
    EXPECT_EQ(form->pgbMinor->maximum(), c.minorMax);
    EXPECT_EQ(form->pgbMinor->value(), c.minorMax);
    EXPECT_EQ(form->Run().Progress(), int64_t(list.size()));
    EXPECT_TRUE(
        QRegularExpression("^[0-9]+\\.[0-9]KB/S$").match(form->lbTransfersRate->text()).hasMatch())
        << Text(form->lbTransfersRate->text());
    EXPECT_NE(form->Run().StartTick, 0);
  }
}

TEST_F(ProgressTest, RateUsesTheLocaleDecimalSeparator) {
  // Copied into a string, since a later setlocale call may overwrite the buffer the pointer refers
  // to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale here";
  Server().on("*", "/list.ini", Response{.body = UpdateList("1.0").Text()});
  WriteConfig("/list.ini", "1.0");
  Click();
  // The locale belongs to the whole process, so it is put back before later tests run; the label
  // already holds its text.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_TRUE(
      QRegularExpression("^[0-9]+,[0-9]KB/S$").match(form->lbTransfersRate->text()).hasMatch())
      << Text(form->lbTransfersRate->text());
}

TEST_F(ProgressTest, CancelStopsASlowOrStalledTransferAndInstallsNothing) {
  const struct {
    const char* name;
    Response file;
  } cases[] = {
      {"trickling", Slow()},
      {"headers then nothing",
       {.headers = {{"Content-Length", "600000"}},
        .contentLength = false,
        .stallAfterHeaders = true}},
      {"no answer at all", {.stallBeforeHeaders = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server().reset();
    ServeUpdate(c.file);
    // Set after ServeUpdate, whose "*" answer also covers HEAD; a stalled HEAD could hold up the
    // run before its GET.
    Server().on("HEAD", "/big.bin", Response{});  // only the download misbehaves
    bool buttonReset = false;
    During([&] { return DownloadingFile(); },
           [&] {
             Click();  // the button reads "取消" now
             // Read before the outer Click() returns: the caption must change at the cancel
             // itself, not only when the run ends.
             buttonReset = ButtonText() == "升级";
           });
    Click();
    EXPECT_TRUE(buttonReset);
    EXPECT_EQ(ButtonText(), "升级");
    EXPECT_FALSE(form->Run().Downloading);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(ReadFile(app / "big.bin"), "installed");
    // A partial download may stay here, but it must be shorter than the full 600000 bytes.
    EXPECT_LT(ReadFile(app / "big.bin.bak").size(), 600000u);
    EXPECT_FALSE(FileExists(app / "big.bin.del"));
    EXPECT_TRUE(form->isVisible());
  }
}

TEST_F(ProgressTest, ACancelWhileTheListDownloadsStopsAtTheFirstFile) {
  // The file entry comes before the padding, so a list cut short by the cancel still names a.txt.
  const std::string list =
      UpdateList("2.0").File(Server().url("/a.txt")).Line(";" + std::string(600000, 'p')).Text();
  Server().on("*", "/list.ini",
              Response{.body = list, .trickleBytes = 1000, .trickleIntervalMs = 100});
  Server().file("/a.txt", "new a");
  WriteConfig("/list.ini", "1.0");
  // A value above 0 means part of the list has arrived.
  During([&] { return form->pgbMinor->value() > 0; }, [&] { Click(); });
  Click();
  EXPECT_LT(ReadFile(app / "list.ini").size(), list.size());
  EXPECT_EQ(form->Run().FileList.size(), 1u);  // the check went on with what had arrived
  EXPECT_EQ(Server().count("GET", "/a.txt"), 0);
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(ButtonText(), "升级");
}

TEST_F(ProgressTest, ACloseDuringATransferEndsTheRunThenClosesTheWindow) {
  ServeUpdate(Slow());
  bool openDuringRun = false;
  During([&] { return DownloadingFile(); },
         [&] {
           form->close();
           // Taken right after close(): the window must still be visible and the run's list still
           // filled, as the run has yet to unwind.
           openDuringRun = form->isVisible() && !form->Run().FileList.empty();
         });
  Click();
  EXPECT_TRUE(openDuringRun);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->Run().FileList.empty());
  EXPECT_FALSE(form->Run().Running());
  EXPECT_EQ(ReadFile(app / "big.bin"), "installed");
}

TEST_F(ProgressTest, AClickAfterACancelStartsNoSecondRun) {
  ServeUpdate(Slow());
  // Once the download has reached the server: the window takes clicks before that too.
  During([&] { return DownloadingFile() && Server().count("GET", "/big.bin") == 1; },
         [&] {
           Click();  // cancel
           Click();  // the cancelled run has not returned yet
           Click();
         });
  Click();
  // A second run would ask for the list again, so one HEAD shows that the two extra clicks started
  // nothing.
  EXPECT_EQ(Server().count("HEAD", "/list.ini"), 1);
  EXPECT_EQ(Server().count("GET", "/big.bin"), 1);
  EXPECT_EQ(ButtonText(), "升级");
  EXPECT_FALSE(form->Run().Running());
}

}  // namespace
