// The state file that remembers the newest verified list: read only from a regular file of its
// own, replaced by a new file, never written through what held its name, and only raised.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ListDate.h"
#include "core/StateFileName.h"
#include "engine/UpdateState.h"
#include "platform/posix/Files.h"
#include "platform/posix/PosixRunFiles.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"

namespace {

// The run's file operations on this system.
TRunFiles& Files() {
  // Built on the first call and then shared by all tests in this program.
  static TPosixRunFiles files;
  return files;
}

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// The line feed is part of the format: the same text without it, or with CRLF, is not accepted as
// a state.
const std::string kLine = "PUBLISHED=2026-12-15T10:00:00Z\n";
// Dereferenced without a check, so the literal must stay a date that ParseListDate accepts, and it
// must name the same moment as kLine for the comparisons to hold.
const std::int64_t kDate = *ParseListDate("2026-12-15T10:00:00Z");

// app stands for the program's directory, where the state and the list live; outside holds the
// targets of planted links, so a write that follows a link shows up there.
class UpdateStateTest : public testing::Test {
 protected:
  std::string State() const { return app / kStateFileName; }
  // The given lines land between VERSION and the next section, so they belong to [INFO]. Each must
  // end with its own line feed, or it would run into the [UPDATEFILE] header.
  std::string List(const std::string& info) {
    WriteFile(app / "list.ini", "[INFO]\nVERSION=2.0\n" + info + "[UPDATEFILE]\n");
    return app / "list.ini";
  }

  TempDir app;
  TempDir outside;
};

TEST_F(UpdateStateTest, OnlyTheOneLineInARegularFileCounts) {
  const struct {
    const char* name;
    // Puts something under the state's name before the read; it is called with the full path of
    // the state and the outside directory.
    std::function<void(const std::string& state, const std::string& outside)> plant;
    std::optional<std::int64_t> read;
  } cases[] = {
      {"missing", [](auto&, auto&) {}, std::nullopt},
      {"the line", [](auto& s, auto&) { WriteFile(s, kLine); }, kDate},
      {"without its line break",
       [](auto& s, auto&) { WriteFile(s, kLine.substr(0, kLine.size() - 1)); }, std::nullopt},
      {"with CRLF", [](auto& s, auto&) { WriteFile(s, "PUBLISHED=2026-12-15T10:00:00Z\r\n"); },
       std::nullopt},
      {"the line and the keys that signed it",
       [](auto& s, auto&) { WriteFile(s, kLine + "SIGNEDBY=06ACE176F9657E56,E5C1D4E6C0E1B1A2\n"); },
       kDate},
      {"the keys' line without its line break",
       [](auto& s, auto&) { WriteFile(s, kLine + "SIGNEDBY=06ACE176F9657E56"); }, std::nullopt},
      {"a third line", [](auto& s, auto&) { WriteFile(s, kLine + "SIGNEDBY=A\nSIGNEDBY=B\n"); },
       std::nullopt},
      {"another second line", [](auto& s, auto&) { WriteFile(s, kLine + "EXPIRES=x\n"); },
       std::nullopt},
      {"another key", [](auto& s, auto&) { WriteFile(s, "EXPIRES=2026-12-15T10:00:00Z\n"); },
       std::nullopt},
      {"no date", [](auto& s, auto&) { WriteFile(s, "PUBLISHED=2026-13-15T10:00:00Z\n"); },
       std::nullopt},
      {"far too long", [](auto& s, auto&) { WriteFile(s, kLine + std::string(4096, '\n')); },
       std::nullopt},
      {"a symlink to a file holding the line",
       [](auto& s, auto& o) {
         // The target holds a perfectly valid line, so getting no date can only come from the link
         // itself being refused.
         WriteFile(o + "state", kLine);
         fs::create_symlink(o + "state", s);
       },
       std::nullopt},
      {"a FIFO", [](auto& s, auto&) { ASSERT_EQ(::mkfifo(s.c_str(), 0644), 0); }, std::nullopt},
      {"a directory", [](auto& s, auto&) { fs::create_directory(s); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears whatever the previous case planted, including a directory; for a symlink it removes
    // the link and not its target.
    fs::remove_all(State());
    c.plant(State(), outside.path());
    // The planted FIFO has no writer, so a reader that opened it in the ordinary blocking way
    // would hang here instead of failing.
    EXPECT_EQ(ReadNewestPublished(Files(), app.path()), c.read);
  }
}

// From a root on, the state names the keys that signed the list which raised it; a state of one
// line names none, which is not the same as naming no key.
TEST_F(UpdateStateTest, TheKeysThatRaisedTheDateAreKeptWithIt) {
  const struct {
    std::vector<std::string> signers;
    std::string text;
  } cases[] = {
      {{}, kLine},
      {{"06ACE176F9657E56"}, kLine + "SIGNEDBY=06ACE176F9657E56\n"},
      {{"06ACE176F9657E56", "E5C1D4E6C0E1B1A2"},
       kLine + "SIGNEDBY=06ACE176F9657E56,E5C1D4E6C0E1B1A2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteNewestPublished(Files(), app.path(), kDate, c.signers);
    // The raw text is checked as well as the value read back, so a writer and a reader that share
    // the same mistake still fail.
    EXPECT_EQ(ReadFile(State()), c.text);
    const auto state = ReadNewestState(Files(), app.path());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->published, kDate);
    // No signers written must come back as an absent value, not as an empty list.
    EXPECT_EQ(state->signedBy.has_value(), !c.signers.empty());
    if (state->signedBy) {
      EXPECT_EQ(*state->signedBy, c.signers);
    }
  }
}

TEST_F(UpdateStateTest, AWriteReplacesWhatHeldTheNameAndNeverWritesThroughIt) {
  const struct {
    const char* name;
    // Names are joined to both paths with a plain +, so the paths must end in a separator for the
    // planted entries to fall inside the directories.
    std::function<void(const std::string& app, const std::string& outside)> plant;
  } cases[] = {
      {"nothing there", [](auto&, auto&) {}},
      {"an older state, read-only",
       [](auto& a, auto&) {
         // The read-only mode does not prevent the replacement: putting a new file under a name
         // needs write permission on the directory, not on the old file.
         WriteFile(a + kStateFileName, "PUBLISHED=2000-01-01T00:00:00Z\n");
         ::chmod((a + kStateFileName).c_str(), 0444);
       }},
      {"the state a symlink to a file outside",
       [](auto& a, auto& o) { fs::create_symlink(o + "secret", a + kStateFileName); }},
      {"the state a dangling symlink to a path outside",
       [](auto& a, auto& o) { fs::create_symlink(o + "made", a + kStateFileName); }},
      {"the state a FIFO",
       [](auto& a, auto&) { ASSERT_EQ(::mkfifo((a + kStateFileName).c_str(), 0644), 0); }},
      {"the new copy's name a symlink to a file outside",
       [](auto& a, auto& o) { fs::create_symlink(o + "secret", a + kStateWorkFileName); }},
      {"the new copy's name a hard link of a file outside",
       [](auto& a, auto& o) { fs::create_hard_link(o + "secret", a + kStateWorkFileName); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(app.path())) fs::remove_all(e.path());
    for (const auto& e : fs::directory_iterator(outside.path())) fs::remove_all(e.path());
    // Written before the plant runs, because a hard link can only be made to a file that exists.
    WriteFile(outside / "secret", "secret");
    c.plant(app.path(), outside.path());
    // No signers are passed, so the state is expected to be the single PUBLISHED line.
    WriteNewestPublished(Files(), app.path(), kDate);
    // symlink_status looks at the entry itself; a plain status would follow a link left in place
    // and accept the regular file behind it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(State())));
    EXPECT_EQ(ReadFile(State()), kLine);
    EXPECT_EQ(ReadNewestPublished(Files(), app.path()), kDate);
    // The work file is only a step on the way: after a successful write just the state remains.
    EXPECT_FALSE(PathExists(app / kStateWorkFileName));
    EXPECT_EQ(ReadFile(outside / "secret"), "secret");
    // Opening a dangling link for creation would make its target, so this path would appear if the
    // write had gone through the link.
    EXPECT_FALSE(PathExists(outside / "made"));
  }
}

TEST_F(UpdateStateTest, AStateThatCannotBeReplacedSaysWhereAndWhy) {
  // A file cannot be put in place of a directory, which makes the replacement fail.
  fs::create_directory(State());
  // Caught by hand so that the message can be examined: it has to name the state's path and give
  // the system's reason.
  try {
    WriteNewestPublished(Files(), app.path(), kDate);
    ADD_FAILURE() << "a directory was taken for the state";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find(State()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("directory"), std::string::npos) << e.what();
  }
  // A failed write also takes its work file away, so nothing is left over in the directory.
  EXPECT_FALSE(PathExists(app / kStateWorkFileName));
}

TEST_F(UpdateStateTest, TheStateIsOnlyEverRaised) {
  // Only a Fresh verdict may move the date. A list dated 15 December raises a state of 1 December,
  // but an expired or malformed one leaves it at 1 December. An equal date is still Fresh, so the
  // same list can be used again. An undated list passes only while no date has been stored, and
  // then it stores none.
  const struct {
    const char* name;
    std::optional<std::string> state;  // the line the state file holds, if any
    std::string info;                  // the list's [INFO] dates
    TFreshness verdict;
    std::optional<std::string> after;  // the state's date afterwards
  } cases[] = {
      {"first dated list",
       {},
       "PUBLISHED=2026-12-15T10:00:00Z\n",
       TFreshness::Fresh,
       "2026-12-15T10:00:00Z"},
      {"a newer list", "2026-12-01T00:00:00Z", "PUBLISHED=2026-12-15T10:00:00Z\n",
       TFreshness::Fresh, "2026-12-15T10:00:00Z"},
      {"the same list", "2026-12-15T10:00:00Z", "PUBLISHED=2026-12-15T10:00:00Z\n",
       TFreshness::Fresh, "2026-12-15T10:00:00Z"},
      {"an older list", "2026-12-15T10:00:00Z", "PUBLISHED=2026-12-01T00:00:00Z\n",
       TFreshness::Older, "2026-12-15T10:00:00Z"},
      {"an undated list, nothing seen", {}, "", TFreshness::Fresh, std::nullopt},
      {"an undated list after a dated one", "2026-12-15T10:00:00Z", "", TFreshness::Older,
       "2026-12-15T10:00:00Z"},
      {"an expired newer list", "2026-12-01T00:00:00Z",
       "PUBLISHED=2026-12-15T10:00:00Z\nEXPIRES=2026-12-16T00:00:00Z\n", TFreshness::Expired,
       "2026-12-01T00:00:00Z"},
      {"a malformed newer list", "2026-12-01T00:00:00Z", "PUBLISHED=2026-12-15\n",
       TFreshness::Malformed, "2026-12-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(State());
    // Without a date the file is left absent, which stands for a machine that has not yet seen a
    // dated list.
    if (c.state) WriteFile(State(), "PUBLISHED=" + *c.state + "\n");
    // One call reads the saved list, judges it against the stored date and raises the state if the
    // list is fresh, so the file is read again afterwards.
    const TListFreshnessCheck check =
        CheckSavedListFreshness(test_support::TestIni(), Files(), List(c.info), app.path());
    EXPECT_EQ(check.verdict.freshness, c.verdict) << check.verdict.reason;
    // Trouble with the state file is reported apart from the verdict, and a rejected list must not
    // count as such trouble.
    EXPECT_EQ(check.stateError, "");
    const auto after = ReadNewestPublished(Files(), app.path());
    // Compared as text so that a failure prints readable dates; a missing state stays distinct
    // from every date.
    EXPECT_EQ(after ? std::optional(FormatListDate(*after)) : std::nullopt, c.after);
  }
}

}  // namespace
