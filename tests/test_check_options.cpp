// What the built program's --check answers beyond its verdict line: the release's notes with
// --notes, the vendor's tool writing them, and --if-older-than answering from the last
// successful check without a request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ListDate.h"
#include "core/StateFileName.h"
#include "support/ProgramFixture.h"
#include "support/PublishTool.h"
#include "support/RunProgram.h"
#include "support/Sha256Hex.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/UpdateList.h"

namespace {

namespace fs = std::filesystem;
using test_support::NowSeconds;
using test_support::ProgramResult;
using test_support::ReadFile;
using test_support::Response;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::TempDir;
using test_support::UpdateList;
using test_support::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

// Starts the built program with --check and its extra options against the test server, and judges
// it by exit code, output and the number of requests the server saw. Serve publishes a small list
// together with these notes, and BoundNotes supplies the list lines that tie the notes to their
// size and hash. Two tests run the vendor's publishing tool, one feeding its list back to the
// updater. The --if-older-than tests run a first check to create the record file, change
// something, and see whether a second check asks the server again. The notes include non-ASCII
// text, so they also test byte counts and UTF-8 output.
const std::string kNotes = "Version 2.0\n- faster downloads\n- 更快\n";

// The helpers are public because the lambdas in the case tables reach them through a
// CheckOptionsTest&. A test's own class derives from this one, and C++ does not let it use
// protected members through a reference to the base.
class CheckOptionsTest : public test_support::ProgramTest {
 public:
  // `info` is pasted between VERSION and [UPDATEFILE], so it belongs to [INFO] and each of its
  // lines must end with a newline; otherwise the section header would be joined to the last value.
  // /a.bin is listed but not served, as a check does not download it.
  void Serve(const std::string& version, const std::string& info = {}) {
    Server().file("/list.ini", "[INFO]\nVERSION=" + version + "\n" + info +
                                   "[UPDATEFILE]\nFILE1=" + Server().url("/a.bin") + "\n");
    Server().file("/notes.txt", kNotes);
  }
  // The size is in bytes, not characters: the three lines take 12, 19 and 9 bytes, 40 in all, with
  // three bytes for each Chinese character.
  std::string BoundNotes() const {
    return "NOTES=" + Server().url("/notes.txt") + "\nNOTESSIZE=" + std::to_string(kNotes.size()) +
           "\nNOTESSHA256=" + Sha256Hex(kNotes) + "\n";
  }
  std::size_t Requests() const { return Server().requests().size(); }
  // Sets the last check's stamp `hours` hours before now (negative: after).
  void MoveLastCheck(double hours) {
    // Replaces the record's first line and keeps the rest, so the remembered answer stays intact
    // and just its age changes. This depends on CHECKED being the first line of the file.
    std::string record = ReadFile(app / kCheckFileName);
    const std::string stamp =
        "CHECKED=" + FormatListDate(NowSeconds() - std::int64_t(hours * 3600));
    record.replace(0, record.find('\n'), stamp);
    WriteFile(app / kCheckFileName, record);
  }
};

TEST_F(CheckOptionsTest, NotesFollowTheVersionLine) {
  // Trouble with the notes does not change the verdict: the version line and exit code 2 stay, and
  // the reason goes to standard error. When the installation is up to date, listed notes are not
  // shown.
  const struct {
    const char* what;
    std::string listVersion;
    std::function<std::string(CheckOptionsTest&)> info;
    int exitCode;
    std::string out;
    std::string err;  // part of standard error; empty: nothing of the notes there
  } cases[] = {
      {"bound notes", "2.0", [](CheckOptionsTest& t) { return t.BoundNotes(); }, 2,
       "update available: 2.0\n" + kNotes, ""},
      {"notes failing their hash", "2.0",
       [](CheckOptionsTest& t) {
         // Overwrites the first four hash digits, which follow the 12 characters of
         // "NOTESSHA256=". The size still matches, so the hash is what has to catch it.
         std::string info = t.BoundNotes();
         return info.replace(info.find("NOTESSHA256=") + 12, 4, "0000");
       },
       2, "update available: 2.0\n", "notes not shown: the notes do not match NOTESSHA256"},
      {"notes not there", "2.0",
       [](CheckOptionsTest&) { return "NOTES=" + Server().url("/gone.txt") + "\n"; }, 2,
       "update available: 2.0\n", "notes not shown: "},
      {"no notes listed", "2.0", [](CheckOptionsTest&) { return std::string(); }, 2,
       "update available: 2.0\n", ""},
      {"up to date", "1.0", [](CheckOptionsTest& t) { return t.BoundNotes(); }, 0, "up to date\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Server().reset();
    Serve(c.listVersion, c.info(*this));
    WriteConfig();
    const ProgramResult r = Run({"--check", "--notes"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (c.err.empty())
      EXPECT_THAT(r.err, Not(HasSubstr("notes")));
    else
      EXPECT_THAT(r.err, HasSubstr(c.err));
  }
}

// Without --notes, a list with notes gives the check's one line and no request for them.
TEST_F(CheckOptionsTest, ACheckWithoutNotesAsksForNone) {
  Serve("2.0", BoundNotes());
  WriteConfig();
  const ProgramResult r = Run({"--check"});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.out, "update available: 2.0\n");
  // Serve does publish the notes at this address, so a count of zero means the program did not
  // ask.
  EXPECT_EQ(Server().count("GET", "/notes.txt"), 0);
}

TEST_F(CheckOptionsTest, TheVendorsToolWritesTheNotesTheUpdaterShows) {
  TempDir vendor;
  // The notes lie beside rel, not in it, so the tool has to take them from --notes and not from
  // the release directory.
  fs::create_directory(vendor / "rel");
  WriteFile(vendor / "rel/a.bin", "new a");
  WriteFile(vendor / "notes.txt", kNotes);
  const ProgramResult published =
      test_support::Publish({"--version", "2.0", "--base-url", Server().url("/rel/"), "--notes",
                             vendor / "notes.txt", "-o", vendor / "list.ini", vendor / "rel"},
                            vendor.path());
  ASSERT_EQ(published.exitCode, 0) << published.err;
  const std::string list = ReadFile(vendor / "list.ini");
  EXPECT_THAT(list, HasSubstr("NOTES=" + Server().url("/rel/notes.txt") +
                              "\nNOTESSIZE=" + std::to_string(kNotes.size()) +
                              "\nNOTESSHA256=" + Sha256Hex(kNotes) + "\n"));
  EXPECT_THAT(list, Not(HasSubstr("FILE2")));  // the notes are no file of the release
  // The list is served exactly as the tool wrote it, so the updater checks the tool's own size and
  // hash against the notes.
  Server().file("/list.ini", list);
  Server().file("/rel/notes.txt", kNotes);
  WriteConfig();
  const ProgramResult r = Run({"--check", "--notes"});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_EQ(r.out, "update available: 2.0\n" + kNotes);
}

TEST_F(CheckOptionsTest, TheVendorsToolRefusesNotesTheUpdaterWouldRefuse) {
  // The long text is 65537 bytes, one over the limit. "caf\xc3" ends in a lead byte whose second
  // byte is missing. The last case uses valid notes, so that the refusal can come from the URL
  // alone.
  const struct {
    const char* what;
    std::string notes;
    std::vector<std::string> more;
    std::string why;
  } cases[] = {
      {"too long", std::string(64 * 1024 + 1, 'x'), {}, "larger than the 65536 bytes"},
      {"invalid UTF-8", "caf\xc3", {}, "not valid UTF-8"},
      {"an escape", "\x1b[31mred", {}, "control character U+001B"},
      {"a notes URL that is not http", kNotes, {"--notes-url", "ftp://x/notes.txt"}, "--notes-url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so that a list.ini found at the end could not be left from an
    // earlier one.
    TempDir vendor;
    fs::create_directory(vendor / "rel");
    WriteFile(vendor / "rel/a.bin", "new a");
    WriteFile(vendor / "notes.txt", c.notes);
    std::vector<std::string> args{
        "--version",          "2.0", "--base-url",       "http://example/rel/", "--notes",
        vendor / "notes.txt", "-o",  vendor / "list.ini"};
    // Further options go before the release directory, which comes last on the tool's command
    // line.
    args.insert(args.end(), c.more.begin(), c.more.end());
    args.push_back(vendor / "rel");
    const ProgramResult r = test_support::Publish(args, vendor.path());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.why));
    EXPECT_FALSE(fs::exists(vendor / "list.ini"));
  }
}

TEST_F(CheckOptionsTest, IfOlderThanAsksNothingWithinItsHours) {
  // The limit is 2 hours, or 7200 seconds. Ages of 1.99 and 2.01 hours lie about 36 seconds either
  // side of it, which leaves room for the time the program takes to start. A stamp from the
  // future, another installed version or an unreadable record makes the old answer void.
  const struct {
    const char* what;
    std::function<void(CheckOptionsTest&)> between;  // after the first check
    bool asks;                                      // the second check asks the server
  } cases[] = {
      {"within the hours", [](CheckOptionsTest& t) { t.MoveLastCheck(0.5); }, false},
      {"just within", [](CheckOptionsTest& t) { t.MoveLastCheck(1.99); }, false},
      {"past the hours", [](CheckOptionsTest& t) { t.MoveLastCheck(2.01); }, true},
      {"a stamp in the future", [](CheckOptionsTest& t) { t.MoveLastCheck(-1); }, true},
      {"another installed version", [](CheckOptionsTest& t) { t.WriteConfig("1.5"); }, true},
      {"a record that is not one",
       [](CheckOptionsTest& t) { WriteFile(t.app / kCheckFileName, "CHECKED=yesterday\n"); }, true},
  };
  // Both verdicts must be repeated from the record: exit code 2 with an update and 0 without.
  for (const char* version : {"2.0", "1.0"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", list " + version);
      // Without a record the first check has to ask the server and write a new one. WriteConfig
      // below also undoes the version change made by one of the cases.
      fs::remove(app / kCheckFileName);
      Server().reset();
      Serve(version);
      WriteConfig();
      const ProgramResult first = Run({"--check", "--if-older-than", "2"});
      ASSERT_EQ(first.exitCode, std::string(version) == "2.0" ? 2 : 0) << first.err;
      // Counted before the change, which itself sends nothing, so any increase comes from the
      // second check.
      const std::size_t before = Requests();
      c.between(*this);
      const ProgramResult second = Run({"--check", "--if-older-than", "2"});
      EXPECT_EQ(Requests() > before, c.asks);
      if (!c.asks) {
        EXPECT_EQ(second.exitCode, first.exitCode);
        EXPECT_EQ(second.out, first.out);
      }
    }
  }
}

// Only what changes the output is part of the answer: a check with --notes is not answered
// by one without; a failed check, or one without --if-older-than, is no answer at all.
TEST_F(CheckOptionsTest, IfOlderThanAnswersOnlyForTheSameQuestion) {
  Serve("2.0", BoundNotes());
  WriteConfig();
  ASSERT_EQ(Run({"--check"}).exitCode, 2);
  EXPECT_FALSE(fs::exists(app / kCheckFileName));  // a plain check writes nothing new
  ASSERT_EQ(Run({"--check", "--if-older-than", "5"}).exitCode, 2);
  std::size_t before = Requests();
  // The record on disk is fresh but comes from a check without notes, so it cannot answer this
  // one. This run's own record then answers the next, notes included, without a request.
  const ProgramResult withNotes = Run({"--check", "--notes", "--if-older-than", "5"});
  EXPECT_GT(Requests(), before);
  EXPECT_EQ(withNotes.out, "update available: 2.0\n" + kNotes);
  before = Requests();
  const ProgramResult again = Run({"--check", "--notes", "--if-older-than", "5"});
  EXPECT_EQ(Requests(), before);
  EXPECT_EQ(again.out, withNotes.out);
  EXPECT_EQ(again.exitCode, 2);
  // A failed check leaves the last answer as it was, and the next one asks again.
  fs::remove(app / kCheckFileName);
  Server().on("*", "/list.ini", Response{.status = 500, .reason = "Oops"});
  EXPECT_EQ(Run({"--check", "--if-older-than", "5"}).exitCode, 1);
  EXPECT_FALSE(fs::exists(app / kCheckFileName));
}

TEST_F(CheckOptionsTest, TheNewOptionsAreOnlyForACheck) {
  Serve("2.0");
  WriteConfig();
  // Both options need --check, and the hours must be a whole number above zero within a limit: a
  // missing value, 0, -1, 1.5 and 8761 are all bad usage. The list and configuration are good, so
  // exit code 64 can come from the arguments alone.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--notes"},
                                             {"--quiet", "--notes"},
                                             {"--if-older-than", "2"},
                                             {"--quiet", "--if-older-than", "2"},
                                             {"--check", "--if-older-than"},
                                             {"--check", "--if-older-than", "0"},
                                             {"--check", "--if-older-than", "-1"},
                                             {"--check", "--if-older-than", "1.5"},
                                             {"--check", "--if-older-than", "8761"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exitCode, 64) << r.err;
  }
  // Bad usage has to be noticed before any network traffic, in all the cases together.
  EXPECT_EQ(Requests(), 0u);
}

}  // namespace
