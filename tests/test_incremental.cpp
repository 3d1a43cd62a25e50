// Lists that carry SIZEn and SHA256n make updates incremental: an installed file that already
// has the listed size and hash is neither queried, downloaded, swapped nor asked about.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include "platform/posix/FileNotes.h"
#endif
#include "support/CutOffRecord.h"
#include "support/EventTimer.h"
#include "support/FileIdentity.h"
#include "support/RunFixture.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "trust/HashRecord.h"

using test_support::CutOffRecordText;
using test_support::IdentityOf;
using test_support::kSuccess;
using test_support::PathExists;
using test_support::Question;
using test_support::ReadFile;
using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::TObserved;
using test_support::TObservedKind;
using test_support::UpdateList;
using test_support::WriteFile;

namespace {

#ifdef _WIN32
// Windows keeps no notes with files here, and Wine makes no links.
constexpr bool kNotesAndLinks = false;
#else
constexpr bool kNotesAndLinks = true;

// The open file's stamp and its note `name` ("" when there is none).
struct NotedFile {
  TFileStamp stamp;
  std::string note;
};

NotedFile ReadNote(const std::string& path, const std::string& name) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  NotedFile noted;
  if (fd < 0) return noted;
  noted.stamp = StampOf(fd).value_or(TFileStamp{});
  noted.note = ReadFileNote(fd, name).value_or("");
  ::close(fd);
  return noted;
}

bool WriteNote(const std::string& path, const std::string& name, const std::string& value) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const bool written = fd >= 0 && WriteFileNote(fd, name, value);
  if (fd >= 0) ::close(fd);
  return written;
}

// Where SHA-256 stands after `bytes`, as a cut-off run notes it.
std::string StateAfter(const std::string& bytes) {
  TSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.SavedState();
}

TSha256Digest DigestOf(const std::string& bytes) {
  TSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.Final();
}
#endif  // _WIN32

struct IncrementalCase {
  const char* name;
  std::set<int> changed;  // indexes whose served content differs from the installed one
  bool sameSize;          // a changed file keeps its size, only its hash differs
};

class IncrementalTest : public RunTest {};

// "f<i>.dat", appended piece by piece: GCC 12 warns falsely of overlapping copies otherwise.
std::string DataFileName(int i) {
  std::string name = "f";
  name += std::to_string(i);
  name += ".dat";
  return name;
}

TEST_F(IncrementalTest, OnlyFilesThatDifferFromTheListAreFetched) {
  const IncrementalCase cases[] = {
      {"all unchanged", {}, false},
      {"3 of 20 changed", {2, 9, 17}, false},
      {"one of the same size with another hash", {5}, true},
  };
  for (const IncrementalCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    UpdateList list("2.0");
    std::vector<test_support::FileIdentity> identities;
    for (int i = 1; i <= 20; ++i) {
      const std::string name = DataFileName(i);
      const std::string installed = "content of " + name;
      std::string served = installed;
      if (c.changed.count(i))
        served = c.sameSize ? std::string(installed.size(), 'x') : served + " v2";
      WriteFile(app / name, installed);
      identities.push_back(IdentityOf(app / name));
      Server().file("/" + name, served);
      list.File(Server().url("/" + name))
          .Key("SIZE", std::to_string(served.size()))
          .Key("SHA256", Sha256Hex(served));
    }
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    WriteConfig("/list.ini", "1.0");
    Click();

    EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    std::vector<std::string> fetched;
    for (const std::string& line : Server().requestLines())
      if (!line.ends_with(" /list.ini")) fetched.push_back(line);
    std::vector<std::string> expected;
    std::set<std::string> heads;  // sorted by name, like the lines
    for (const int i : c.changed) heads.insert("HEAD /f" + std::to_string(i) + ".dat");
    expected.assign(heads.begin(), heads.end());
    for (const int i : c.changed) expected.push_back("GET /f" + std::to_string(i) + ".dat");
    EXPECT_EQ(fetched, expected);
    for (int i = 1; i <= 20; ++i) {
      const std::string name = DataFileName(i);
      // An unchanged file is not even swapped: it is the same file as before.
      EXPECT_EQ(IdentityOf(app / name) == identities[i - 1], !c.changed.count(i)) << name;
      EXPECT_FALSE(PathExists(app / (name + ".bak"))) << name;
      EXPECT_FALSE(PathExists(app / (name + ".del"))) << name;
    }
  }
}

// A first run over an installation reads every listed file once: the window takes its
// events meanwhile.
TEST_F(IncrementalTest, TheWindowTakesItsEventsWhileInstalledFilesAreChecked) {
  StartClean();
  const std::string installed(64 << 20, 'i');  // long enough to read and hash for a while
  WriteFile(app / "big.dat", installed);
  UpdateList list("2.0");
  list.File(Server().url("/big.dat"))
      .Key("SIZE", std::to_string(installed.size()))
      .Key("SHA256", Sha256Hex(installed));
  Server().on("*", "/list.ini", Response{.body = list.Text()});
  WriteConfig("/list.ini", "1.0");
  // Between the list's entries being made and the file being found up to date, only a
  // window that takes its events can see the entry still waiting.
  bool seenWhileChecking = false;
  {
    const test_support::TEventTimer poll(0, [&] {
      if (!run->FileList.empty() && run->FileList.front()->NeedUpdate()) seenWhileChecking = true;
    });
    Click();
  }

  EXPECT_TRUE(seenWhileChecking);
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_EQ(Server().requestLines(), (std::vector<std::string>{"HEAD /list.ini", "GET /list.ini"}));
}

// What an earlier run left at NAME.bak.
enum class Leftover { Piece, WrongPiece, SymlinkToPiece, SecondLinkOfPiece };

// What the leftover's note says: where the hashing of the right piece stands, made in this
// boot, in another one, for another listed file, or for the file as it was before a change.
enum class Note { None, ThisBoot, OtherBoot, OtherTarget, OtherStamp };

// What the record of the run that left it says the leftover is a download of: nothing (no
// record, as on a file system without notes after a kill), the file listed now, or another
// release's file of the same name.
enum class Recorded { Nothing, ThisFile, OtherFile };

// How the server answers the GET that follows.
enum class Answer { Rest, Whole, WholeAs206 };

struct ResumeCase {
  const char* name;
  Leftover leftover;
  Answer answer;
  Note note;
  Recorded recorded;
  bool resumed;  // the GET asked for the rest
  bool installed;
};

class ResumeRunTest : public RunTest {};

TEST_F(ResumeRunTest, ACutOffDownloadIsContinuedOnlyWhenItIsOursAndRight) {
  std::string served(300000, '\0');
  for (std::size_t i = 0; i < served.size(); ++i) served[i] = static_cast<char>(i * 7 / 5);
  const std::size_t cut = 200000;
  const std::string range = "bytes=" + std::to_string(cut) + "-";
  const ResumeCase cases[] = {
      {"a piece of ours, the server sends the rest", Leftover::Piece, Answer::Rest, Note::None,
       Recorded::ThisFile, true, true},
      {"a piece of ours with its note, the server sends the rest", Leftover::Piece, Answer::Rest,
       Note::ThisBoot, Recorded::Nothing, true, true},
      {"the same piece, the server sends the whole file", Leftover::Piece, Answer::Whole,
       Note::None, Recorded::ThisFile, true, true},
      {"a server that ignores Range and sends the whole file as 206", Leftover::Piece,
       Answer::WholeAs206, Note::None, Recorded::ThisFile, true, false},
      {"a piece of the wrong content", Leftover::WrongPiece, Answer::Rest, Note::None,
       Recorded::ThisFile, true, false},
      // Nothing tells what a piece without a note or a record is of: it is fetched anew.
      {"a piece that neither a note nor a record names", Leftover::Piece, Answer::Whole, Note::None,
       Recorded::Nothing, false, true},
      // The previous release's run was cut off where no note is kept: its piece is no beginning
      // of the file listed now, so it is fetched anew and not continued into a failed hash.
      {"a piece recorded for another release's file", Leftover::WrongPiece, Answer::Whole,
       Note::None, Recorded::OtherFile, false, true},
      // A note vouches for bytes only in the boot, for the file and at the stamp it was made.
      {"a wrong piece noted as right in another boot", Leftover::WrongPiece, Answer::Rest,
       Note::OtherBoot, Recorded::Nothing, true, false},
      // An older release's piece: its bytes are not asked to be continued, but fetched anew.
      {"a piece noted for another listed file", Leftover::WrongPiece, Answer::Whole,
       Note::OtherTarget, Recorded::Nothing, false, true},
      {"a wrong piece noted as right before it changed", Leftover::WrongPiece, Answer::Rest,
       Note::OtherStamp, Recorded::Nothing, true, false},
      {"a symlink to a piece elsewhere", Leftover::SymlinkToPiece, Answer::Whole, Note::None,
       Recorded::ThisFile, false, true},
      {"a second link of a piece elsewhere", Leftover::SecondLinkOfPiece, Answer::Whole, Note::None,
       Recorded::ThisFile, false, true},
  };
  for (const ResumeCase& c : cases) {
    const bool linked =
        c.leftover == Leftover::SymlinkToPiece || c.leftover == Leftover::SecondLinkOfPiece;
    if (!kNotesAndLinks && (c.note != Note::None || linked)) continue;
    SCOPED_TRACE(c.name);
    StartClean();
    const test_support::TempDir elsewhere;
    const std::string outside = elsewhere / "piece";
    const std::string bak = app / "big.dat.bak";
    WriteFile(app / "big.dat", "old");
    std::filesystem::remove(bak);
    std::filesystem::remove(app / kEntriesFileName);
    if (c.recorded != Recorded::Nothing)
      WriteFile(app / kEntriesFileName,
                CutOffRecordText("big.dat", c.recorded == Recorded::ThisFile ? served : "another"));
    switch (c.leftover) {
      case Leftover::Piece:
        WriteFile(bak, served.substr(0, cut));
        break;
      case Leftover::WrongPiece:
        WriteFile(bak, std::string(cut, 'x'));
        break;
      case Leftover::SymlinkToPiece:
        WriteFile(outside, served.substr(0, cut));
        std::filesystem::create_symlink(outside, bak);
        break;
      case Leftover::SecondLinkOfPiece:
        WriteFile(outside, served.substr(0, cut));
        std::filesystem::create_hard_link(outside, bak);
        break;
    }
#ifndef _WIN32
    if (c.note != Note::None) {
      TFileStamp stamp = ReadNote(bak, kPartialNote).stamp;
      TSha256Digest target = DigestOf(served);
      std::string boot = BootId();
      if (c.note == Note::OtherBoot) boot = "another-boot";
      if (c.note == Note::OtherTarget) target[0] ^= 1;
      if (c.note == Note::OtherStamp) stamp.nanoseconds ^= 1;
      const std::string state = StateAfter(served.substr(0, cut));
      if (!WriteNote(bak, kPartialNote, PartialRecord(stamp, target, boot, state)))
        GTEST_SKIP() << "the file system keeps no notes";
    }
#endif
    Response head{.body = served};
    Server().on("HEAD", "/big.dat", head);
    // Whatever the request, the answer is the case's: the server is not Range-aware.
    Response get{.body = served};
    const std::string total = std::to_string(served.size());
    if (c.answer == Answer::Rest) {
      get = Response{
          .status = 206,
          .reason = "Partial Content",
          .headers = {{"Content-Range", "bytes " + std::to_string(cut) + "-" +
                                            std::to_string(served.size() - 1) + "/" + total}},
          .body = served.substr(cut)};
    } else if (c.answer == Answer::WholeAs206) {
      get = Response{.status = 206,
                     .reason = "Partial Content",
                     .headers = {{"Content-Range",
                                  "bytes 0-" + std::to_string(served.size() - 1) + "/" + total}},
                     .body = served};
    }
    Server().on("GET", "/big.dat", get);
    UpdateList list("2.0");
    list.File(Server().url("/big.dat")).Key("SIZE", total).Key("SHA256", Sha256Hex(served));
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    WriteConfig("/list.ini", "1.0");
    Click();

    std::vector<std::string> gets;
    for (const auto& r : Server().requests())
      if (r.method == "GET" && r.target == "/big.dat") gets.push_back(r.header("Range"));
    EXPECT_EQ(gets, std::vector<std::string>{c.resumed ? range : ""});
    // Compared as booleans: a 300 kB string in a failure message helps nobody.
    EXPECT_TRUE(ReadFile(app / "big.dat") == (c.installed ? served : "old"));
    if (c.installed) {
      EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    } else {
      EXPECT_EQ(Messages(), (std::vector<std::string>{Question("big.dat"), kSuccess}));
    }
    // Bytes that cannot be the file are dropped; an answer that fits no rule keeps them.
    const bool keptPiece = c.answer == Answer::WholeAs206;
    EXPECT_EQ(PathExists(bak), keptPiece);
    if (keptPiece) {
      EXPECT_TRUE(ReadFile(bak) == served.substr(0, cut));
    }
    if (linked) {
      EXPECT_TRUE(ReadFile(outside) == served.substr(0, cut));  // never written through
    }
  }
}

#ifndef _WIN32
// A cut-off run notes where its hashing stands; the next run continues from the note and the
// finished file carries its digest instead.
TEST_F(ResumeRunTest, ACutOffRunNotesItsHashForTheNextRun) {
  std::string served(300000, '\0');
  for (std::size_t i = 0; i < served.size(); ++i) served[i] = static_cast<char>(i * 11 / 3);
  const std::size_t cut = 123457;  // not on a block boundary: the note keeps the pending bytes
  const std::string bak = app / "big.dat.bak";
  const std::string total = std::to_string(served.size());
  WriteFile(app / "big.dat", "old");
  Server().on("HEAD", "/big.dat", Response{.body = served});
  Server().on("GET", "/big.dat", Response{.body = served, .cutAfter = cut});
  UpdateList list("2.0");
  list.File(Server().url("/big.dat")).Key("SIZE", total).Key("SHA256", Sha256Hex(served));
  Server().on("*", "/list.ini", Response{.body = list.Text()});
  WriteConfig("/list.ini", "1.0");
  Click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{Question("big.dat"), kSuccess}));
  const NotedFile piece = ReadNote(bak, kPartialNote);
  ASSERT_EQ(piece.stamp.size, static_cast<int64_t>(cut));
  if (piece.note.empty()) GTEST_SKIP() << "the file system keeps no notes";
  EXPECT_EQ(piece.note, PartialRecord(piece.stamp, DigestOf(served), BootId(),
                                      StateAfter(served.substr(0, cut))));

  Server().on(
      "GET", "/big.dat",
      Response{.status = 206,
               .reason = "Partial Content",
               .headers = {{"Content-Range", "bytes " + std::to_string(cut) + "-" +
                                                 std::to_string(served.size() - 1) + "/" + total}},
               .body = served.substr(cut)});
  WriteConfig("/list.ini", "1.0");
  Click();
  EXPECT_EQ(Messages(), (std::vector<std::string>{Question("big.dat"), kSuccess, kSuccess}));
  EXPECT_TRUE(ReadFile(app / "big.dat") == served);
  EXPECT_EQ(Server().requests().back().header("Range"), "bytes=" + std::to_string(cut) + "-");
  const NotedFile installed = ReadNote(app / "big.dat", kDigestNote);
  EXPECT_EQ(installed.note, DigestRecord(installed.stamp, DigestOf(served)));
  EXPECT_EQ(ReadNote(app / "big.dat", kPartialNote).note, "");
}
#endif  // _WIN32

// A server that answers a resume with 416, or with only the first part of the rest, is asked
// again in the same run: for the rest from where the file now ends, or for the whole file. A
// few times at most: a server that never gets there leaves the question, and the bytes that
// fit, for the next run.
TEST_F(ResumeRunTest, AResumeThatIsRefusedOrAnsweredInPartsIsAskedAgain) {
  std::string served(300000, '\0');
  for (std::size_t i = 0; i < served.size(); ++i) served[i] = static_cast<char>(i * 13 / 7);
  const std::size_t cut = 200000;
  const std::string total = std::to_string(served.size());
  const auto range = [](std::size_t from) { return "bytes=" + std::to_string(from) + "-"; };
  const auto part = [&](std::size_t from, std::size_t to) {
    return Response{.status = 206,
                    .reason = "Partial Content",
                    .headers = {{"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                      std::to_string(to - 1) + "/" + total}},
                    .body = served.substr(from, to - from)};
  };
  const Response refused{.status = 416,
                         .reason = "Range Not Satisfiable",
                         .headers = {{"Content-Range", "bytes */" + total}}};
  const Response whole{.body = served};
  const struct {
    const char* name;
    std::vector<std::pair<std::string, Response>> answers;  // by Range header
    std::vector<std::string> asked;                         // the GETs' Range headers
    bool installed;
    std::size_t kept;  // bytes left in NAME.bak when not installed
  } cases[] = {
      {"416, then the whole file", {{range(cut), refused}, {"", whole}}, {range(cut), ""}, true, 0},
      {"the rest in two parts",
       {{range(cut), part(cut, 250000)}, {range(250000), part(250000, served.size())}},
       {range(cut), range(250000)},
       true,
       0},
      {"416 to every request", {{range(cut), refused}, {"", refused}}, {range(cut), ""}, false, 0},
      {"a byte at a time",
       {{range(cut), part(cut, cut + 1)},
        {range(cut + 1), part(cut + 1, cut + 2)},
        {range(cut + 2), part(cut + 2, cut + 3)},
        {range(cut + 3), part(cut + 3, served.size())}},
       {range(cut), range(cut + 1), range(cut + 2)},
       false,
       cut + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartClean();
    const std::string bak = app / "big.dat.bak";
    WriteFile(app / "big.dat", "old");
    WriteFile(bak, served.substr(0, cut));
    WriteFile(app / kEntriesFileName, CutOffRecordText("big.dat", served));
    Server().on("HEAD", "/big.dat", Response{.body = served});
    for (const auto& [asked, answer] : c.answers) Server().onRange("/big.dat", asked, answer);
    UpdateList list("2.0");
    list.File(Server().url("/big.dat")).Key("SIZE", total).Key("SHA256", Sha256Hex(served));
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    WriteConfig("/list.ini", "1.0");
    Click();

    std::vector<std::string> gets;
    for (const auto& r : Server().requests())
      if (r.method == "GET" && r.target == "/big.dat") gets.push_back(r.header("Range"));
    EXPECT_EQ(gets, c.asked);
    EXPECT_TRUE(ReadFile(app / "big.dat") == (c.installed ? served : "old"));
    if (c.installed) {
      EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
    } else {
      EXPECT_EQ(Messages(), (std::vector<std::string>{Question("big.dat"), kSuccess}));
    }
    EXPECT_EQ(PathExists(bak), c.kept > 0);
    if (c.kept > 0) {
      EXPECT_TRUE(ReadFile(bak) == served.substr(0, c.kept));
    }
    std::filesystem::remove(bak);
  }
}

}  // namespace
