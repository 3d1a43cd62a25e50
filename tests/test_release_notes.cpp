// A release's notes as a check fetches them: bound by NOTESSIZE and NOTESSHA256 or by the
// list's signature, plain UTF-8 text of at most 64 KiB, and refused with a reason otherwise;
// whatever becomes of them, the check's verdict stands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/MinisignSigner.h"
#include "support/RunFixture.h"
#include "support/Sha256Hex.h"
#include "support/UpdateList.h"

using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::UpdateList;
using test_support::WriteFile;
using ::testing::HasSubstr;

namespace {

const std::string kNotes = "版本 2.0\n- 更快的下载\n- fixes\ttabs\r\n";

class ReleaseNotesTest : public RunTest {
 public:
  // A list at `version` whose [INFO] holds `info` after VERSION.
  std::string List(const std::string& version, const std::string& info) const {
    return "[INFO]\nVERSION=" + version + "\n" + info +
           "[UPDATEFILE]\nFILE1=" + Server().url("/a.bin") + "\n";
  }
  std::string Bound(const std::string& body) const {
    return "NOTES=" + Server().url("/notes.txt") + "\nNOTESSIZE=" + std::to_string(body.size()) +
           "\nNOTESSHA256=" + Sha256Hex(body) + "\n";
  }
  void Config(const std::string& extra = {}) {
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\n" +
                                      extra + "[INFO]\nVERSION=1.0\n");
  }
  void Check() {
    RunIn(app.path());
    run->SetCheckOnly(true);
    run->SetUnattended(true);
    run->SetWantNotes(true);
    Click();
  }
};

struct NotesCase {
  const char* what;
  std::string listVersion;
  std::string info;  // the list's [INFO] keys after VERSION
  std::string body;  // served at /notes.txt
  std::string text;  // the notes shown
  std::string why;   // part of the reason they are not; empty when they are
  int notesRequests;
};

TEST_F(ReleaseNotesTest, NotesAreShownOnlyWhenTheyAreWhatTheListBinds) {
  const std::string big(64 * 1024 + 1, 'x');
  const std::string url = Server().url("/notes.txt");
  const NotesCase cases[] = {
      {"bound by size and hash", "2.0", Bound(kNotes), kNotes, kNotes, "", 1},
      {"bound, exactly 64 KiB", "2.0", Bound(big.substr(1)), big.substr(1), big.substr(1), "", 1},
      {"failing their hash", "2.0", Bound(kNotes), kNotes + "!", "",
       "the notes have " + std::to_string(kNotes.size() + 1) + " bytes", 1},
      {"failing their hash at their size", "2.0", Bound(kNotes), "X" + kNotes.substr(1), "",
       "do not match NOTESSHA256", 1},
      {"NOTESSIZE past 64 KiB: not asked for", "2.0", Bound(big), big, "",
       "NOTESSIZE 65537 is more than the 65536 bytes", 0},
      {"an unbound body past 64 KiB", "2.0", "NOTES=" + url + "\n", big, "",
       "longer than 65536 bytes", 1},
      {"invalid UTF-8", "2.0", Bound("caf\xc3"), "caf\xc3", "", "not valid UTF-8", 1},
      {"an escape sequence", "2.0", Bound("\x1b[2J"), "\x1b[2J", "", "control character U+001B", 1},
      {"a C1 escape", "2.0",
       Bound("\xc2\x9b"
             "2J"),
       "\xc2\x9b"
       "2J",
       "", "control character U+009B", 1},
      {"a malformed NOTESSHA256", "2.0", "NOTES=" + url + "\nNOTESSHA256=abc\n", kNotes, "",
       "NOTESSHA256 \"abc\"", 0},
      {"missing on the server", "2.0", "NOTES=" + Server().url("/gone.txt") + "\n", kNotes, "",
       "404", 0},
      {"no NOTES: none asked for", "2.0", "", kNotes, "", "", 0},
      {"up to date: none asked for", "1.0", Bound(kNotes), kNotes, "", "", 0},
  };
  for (const NotesCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartClean();
    Server().file("/list.ini", List(c.listVersion, c.info));
    Server().file("/notes.txt", c.body);
    Config();
    Check();
    // The notes never change the verdict.
    EXPECT_EQ(run->Outcome(),
              c.listVersion == "1.0" ? TRunOutcome::UpToDate : TRunOutcome::UpdateAvailable);
    EXPECT_EQ(run->Notes().text, c.text);
    if (c.why.empty())
      EXPECT_EQ(run->Notes().error, "");
    else
      EXPECT_THAT(run->Notes().error, HasSubstr(c.why));
    EXPECT_EQ(Server().count("GET", "/notes.txt"), c.notesRequests);
  }
}

// A signed list binds its notes by their address: without a hash they are taken, within the
// same 64 KiB; and the list's signature makes a redirect of theirs acceptable.
TEST_F(ReleaseNotesTest, ASignedListBindsItsNotesByTheirAddress) {
  const test_support::MinisignSigner vendor;
  const std::string big(64 * 1024 + 1, 'x');
  const struct {
    const char* what;
    std::string body;
    bool redirected;
    std::string text;
    std::string why;
  } cases[] = {
      {"plain notes", kNotes, false, kNotes, ""},
      {"moved elsewhere", kNotes, true, kNotes, ""},
      {"past 64 KiB", big, false, "", "longer than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartClean();
    const std::string list = List("2.0", "NOTES=" + Server().url("/notes.txt") + "\n");
    Server().file("/list.ini", list);
    Server().file("/list.ini.minisig", vendor.Sign(list, true).Text());
    if (c.redirected) {
      Server().on("GET", "/notes.txt",
                  Response{.status = 302,
                           .reason = "Found",
                           .headers = {{"Location", Server().url("/moved/notes.txt")}}});
      Server().file("/moved/notes.txt", c.body);
    } else {
      Server().file("/notes.txt", c.body);
    }
    Config("PUBLICKEY=" + vendor.PublicKeyLine() + "\n");
    Check();
    EXPECT_EQ(run->Outcome(), TRunOutcome::UpdateAvailable);
    EXPECT_EQ(run->Notes().text, c.text);
    if (c.why.empty())
      EXPECT_EQ(run->Notes().error, "");
    else
      EXPECT_THAT(run->Notes().error, HasSubstr(c.why));
  }
}

// An unsigned list's notes go by the same rules as its files: a redirect is refused.
TEST_F(ReleaseNotesTest, AnUnsignedListsNotesAreNotRedirected) {
  Server().file("/list.ini", List("2.0", "NOTES=" + Server().url("/notes.txt") + "\n"));
  Server().on("GET", "/notes.txt",
              Response{.status = 302,
                       .reason = "Found",
                       .headers = {{"Location", Server().url("/moved/notes.txt")}}});
  Server().file("/moved/notes.txt", kNotes);
  Config();
  Check();
  EXPECT_EQ(run->Outcome(), TRunOutcome::UpdateAvailable);
  EXPECT_EQ(run->Notes().text, "");
  EXPECT_THAT(run->Notes().error, HasSubstr("302"));
  EXPECT_EQ(Server().count("GET", "/moved/notes.txt"), 0);
}

}  // namespace
