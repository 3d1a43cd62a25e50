// What the window shows when a patch is of no use and the whole file comes after it in the same
// run: the overall bar never moves back nor leaves its range, and is at its end only once the
// whole file's last byte is in; "文档大小" shows the size of what is coming down.
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <string>
#include <vector>

#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "support/WindowFixture.h"
#include "support/ZstdPatch.h"

using test_support::kSuccess;
using test_support::MakePatch;
using test_support::RandomBytes;
using test_support::Response;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::Text;
using test_support::UpdateList;
using test_support::WindowTest;
using test_support::WriteFile;

namespace {

// The window's figures at one moment of a run.
struct Shown {
  TBarState minor;
  TBarState major;
  std::string fileName;
  std::string fileSize;
};

class PatchedWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(test_support::CanMakePatches()) << "zstd is not installed (scripts/setup)";
    old_ = RandomBytes(1 << 20, 11);
    new_ = old_;
    new_.insert(5000, RandomBytes(30000, 12));
    patch_ = MakePatch(old_, new_);
  }

  // Version 2.0 lists f.bin with a patch from the installed bytes, `listed` as the patch's
  // bytes; the whole file trickles, so that the window shows it coming.
  void Serve(const std::string& listed, const Response& patch) {
    UpdateList list("2.0");
    list.File(Server().url("/f.bin"))
        .Key("SIZE", std::to_string(new_.size()))
        .Key("SHA256", Sha256Hex(new_))
        .Line("PATCH1_1=" + Server().url("/f.patch"))
        .Line("PATCHFROM1_1=" + Sha256Hex(old_))
        .Line("PATCHSIZE1_1=" + std::to_string(listed.size()))
        .Line("PATCHSHA2561_1=" + Sha256Hex(listed));
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    Server().on("HEAD", "/f.bin", Response{.body = new_});
    Server().on("GET", "/f.bin",
                Response{.body = new_, .trickleBytes = 64 << 10, .trickleIntervalMs = 15});
    Server().on("GET", "/f.patch", patch);
    WriteConfig("/list.ini", "1.0");
    WriteFile(app / "f.bin", old_);
  }

  // Every state the window takes while the run draws, and one more after it.
  std::vector<Shown> Record() {
    std::vector<Shown> shown;
    const auto keep = [&] {
      shown.push_back({{form->pgbMinor->maximum(), form->pgbMinor->value()},
                       {form->pgbMajor->maximum(), form->pgbMajor->value()},
                       Text(form->lbCurrentDownloadFileName->text()),
                       Text(form->lbFileSize->text())});
    };
    QObject guard;  // the connections end with it
    for (QProgressBar* bar : {form->pgbMinor, form->pgbMajor})
      QObject::connect(bar, &QProgressBar::valueChanged, &guard, keep);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &guard, keep);
    timer.start(2);
    Click();
    keep();
    return shown;
  }

  std::string old_, new_, patch_;
};

// Whether `later` shows less of its range than `earlier` did.
bool Behind(const TBarState& later, const TBarState& earlier) {
  return int64_t{later.Position} * earlier.Maximum < int64_t{earlier.Position} * later.Maximum;
}

TEST_F(PatchedWindowTest, TheOverallBarRunsOnThroughTheWholeFileAfterAFailedPatch) {
  const struct {
    const char* name;
    std::string listed;  // the patch as the list describes it
    Response patch;      // what GET /f.patch answers
  } cases[] = {
      {"a 404 patch", patch_, Response{.status = 404, .reason = "Not Found"}},
      {"a patch that came whole and fails its hash", patch_ + "x", Response{.body = patch_ + "y"}},
  };
  const int whole = static_cast<int>(new_.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    // A window as the program opens it: the name and bars of an earlier run are not on show.
    form = std::make_unique<TfrmMain>(LinuxPlatform(), place);
    form->show();
    Serve(c.listed, c.patch);
    const std::vector<Shown> shown = Record();
    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(Server().count("GET", "/f.bin"), 1);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().minor, (TBarState{whole, whole}));
    EXPECT_GT(shown.back().major.Maximum, 0);
    EXPECT_EQ(shown.back().major.Position, shown.back().major.Maximum);
    int midWhole = 0;  // states seen while the whole file was coming
    const Shown* previous = nullptr;
    for (const Shown& s : shown) {
      if (s.fileName != "f.bin") continue;  // the list's own figures, before the file's
      EXPECT_LE(s.major.Position, s.major.Maximum);
      if (previous) {
        EXPECT_FALSE(Behind(s.major, previous->major))
            << s.major.Position << "/" << s.major.Maximum << " after " << previous->major.Position
            << "/" << previous->major.Maximum;
      }
      previous = &s;
      const bool wholeComing = s.minor.Maximum == whole;
      if (wholeComing) {
        EXPECT_EQ(s.fileSize, std::to_string(whole));
      }
      if (s.minor.Maximum == static_cast<int>(c.listed.size())) {
        EXPECT_EQ(s.fileSize, std::to_string(c.listed.size()));  // the patch is coming
      }
      if (wholeComing && s.minor.Position > 0 && s.minor.Position < whole) ++midWhole;
      // At its end only with the whole file's last byte in.
      if (s.major.Maximum > 0 && s.major.Position == s.major.Maximum) {
        EXPECT_EQ(s.minor, (TBarState{whole, whole}))
            << "the overall bar is full at " << s.minor.Position << "/" << s.minor.Maximum;
      }
    }
    EXPECT_GT(midWhole, 0);
  }
}

}  // namespace
