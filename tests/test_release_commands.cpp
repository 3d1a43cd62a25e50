// The real program on a release that does not land whole: exit codes that tell a whole update
// from a partial one, lists cut short or without end, and --rollback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Rollback.h"
#include "platform/posix/Files.h"
#include "support/ChildProcess.h"
#include "support/RunProgram.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/UpdateList.h"

namespace {

namespace fs = std::filesystem;
using test_support::kNoList;
using test_support::kSuccess;
using test_support::ProgramResult;
using test_support::Question;
using test_support::ReadFile;
using test_support::Response;
using test_support::RunProgram;
using test_support::Server;
using test_support::TempDir;
using test_support::UpdateList;
using test_support::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

class ReleaseCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Server().reset();
    fs::copy_file(UPDATER_PATH, app / "updater");
    WriteFile(app / "Config.ini", ConfigText("1.0"));
    for (const std::string name : {"f1", "f2", "f3"}) WriteFile(app / name, "old " + name);
  }
  // The installation as SetUp makes it, in an emptied directory: for each case of a table.
  void InstallAnew() {
    fs::remove_all(app.path());
    fs::create_directory(app.path());
    SetUp();
  }
  std::string ConfigText(const std::string& version) const {
    return "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") +
           "\nLOGFILE=update.log\n[INFO]\nVERSION=" + version + "\n";
  }
  static std::string New(const std::string& name) { return "new " + name; }
  // Config.ini listed first, then f1, f2 and f3; f2 answers 500 when `f2Fails`.
  void Serve(bool f2Fails) {
    Server().reset();
    UpdateList list("2.0");
    list.File(Server().url("/Config.ini"));
    for (const std::string name : {"f1", "f2", "f3"}) {
      list.File(Server().url("/" + name));
      Server().file("/" + name, New(name));
    }
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    Server().file("/Config.ini", ConfigText("2.0"));
    if (f2Fails) Server().on("*", "/f2", Response{.status = 500, .reason = "Internal Error"});
  }
  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), app / "updater");
    return RunProgram(args, app.path(), kNoDisplay);
  }
  // Every name in the directory but the program, its log and its lock, with its content.
  std::map<std::string, std::string> Tree() const {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::directory_iterator(app.path())) {
      const std::string name = e.path().filename().string();
      if (name == "updater" || name.starts_with("update.log") || name == kLockFileName ||
          name == kEntriesFileName)
        continue;
      tree[name] = e.is_symlink()     ? "-> " + fs::read_symlink(e.path()).string()
                   : e.is_directory() ? "(directory)"
                                      : ReadFile(e.path());
    }
    return tree;
  }
  std::vector<std::string> FilesGot() const {
    std::vector<std::string> out;
    for (const auto& r : Server().requests())
      if (r.method == "GET" && r.target != "/list.ini") out.push_back(r.target);
    return out;
  }

  TempDir app;
};

TEST_F(ReleaseCommandTest, AQuietRunThatStopsRecordsNoVersionAndTheNextRepairs) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* answer;
    std::vector<std::string> newAfter;
  } cases[] = {{{"--quiet", "--yes"}, 5, "是", {"f1", "f3"}}, {{"--quiet"}, 4, "否", {"f1"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    InstallAnew();
    Serve(true);
    ProgramResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_THAT(r.err, HasSubstr(Question("f2") + " " + c.answer));
    EXPECT_EQ(ReadFile(app / "Config.ini"), ConfigText("1.0"));
    for (const std::string name : {"f1", "f3"}) {
      const bool swapped = std::count(c.newAfter.begin(), c.newAfter.end(), name) > 0;
      EXPECT_EQ(ReadFile(app / name), swapped ? New(name) : "old " + name) << name;
    }

    Serve(false);
    r = Run({"--quiet"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_THAT(r.err, HasSubstr(kSuccess));
    EXPECT_EQ(ReadFile(app / "Config.ini"), ConfigText("2.0"));
    for (const std::string name : {"f1", "f2", "f3"}) EXPECT_EQ(ReadFile(app / name), New(name));
    for (const auto& [name, content] : Tree())
      EXPECT_FALSE(name.ends_with(".bak") || name.ends_with(".del")) << name;
  }
}

TEST_F(ReleaseCommandTest, ANewerListWithoutFilesSaysWhy) {
  Server().on("*", "/list.ini", Response{.body = UpdateList("2.0").Text()});
  const ProgramResult r = Run({"--quiet"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("FILE1"));
  EXPECT_THAT(ReadFile(app / "update.log"), HasSubstr("FILE1"));
}

// A list that is not whole is a failed list download: a release without its last entries would
// otherwise read as complete.
TEST_F(ReleaseCommandTest, AListCutShortOrWithoutEndIsAFailedListDownload) {
  const std::string list = UpdateList("2.0")
                               .File(Server().url("/f1"))
                               .File(Server().url("/f2"))
                               .File(Server().url("/f3"))
                               .Text();
  const struct {
    const char* label;
    std::vector<std::pair<std::string, Response>> scripts;
  } cases[] = {
      {"cut before its Content-Length",
       {{"*", Response{.body = list, .cutAfter = list.size() - 20}}}},
      {"shorter than its HEAD announced",
       {{"HEAD", Response{.body = list + "FILE4=x\n"}},
        {"GET", Response{.body = list, .chunked = true}}}},
      {"longer than 1 MiB",
       {{"*", Response{.body = list + std::string(std::size_t{1} << 20, ';'),
                       .contentLength = false,
                       .closeAfter = true}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Serve(false);
    for (const auto& [method, response] : c.scripts) Server().on(method, "/list.ini", response);
    const ProgramResult r = Run({"--quiet"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr(kSuccess)));
    EXPECT_TRUE(FilesGot().empty());
    EXPECT_LE(fs::file_size(app / "list.ini"), std::uintmax_t{1} << 20);
    EXPECT_EQ(ReadFile(app / "f3"), "old f3");
  }
}

TEST_F(ReleaseCommandTest, RollbackPutsThePreviousReleaseBackAfterANo) {
  Serve(true);
  const std::map<std::string, std::string> before = Tree();
  ProgramResult r = Run({"--quiet"});
  ASSERT_EQ(r.exitCode, 4) << r.err;
  ASSERT_EQ(ReadFile(app / "f1"), New("f1"));
  r = Run({"--rollback"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> after = Tree();
  // The saved list stays; the downloads that were not swapped in go with the release.
  EXPECT_EQ(after.erase("list.ini"), 1u);
  EXPECT_EQ(after, before);
  const std::string log = ReadFile(app / "update.log");
  EXPECT_THAT(log, HasSubstr("rollback started"));
  EXPECT_THAT(log, HasSubstr("restored f1"));
  EXPECT_THAT(log, HasSubstr("rollback ended: 1 file was put back\n"));
}

TEST(RollbackSummaryTest, SaysInASentenceWhatWasPutBack) {
  const struct {
    std::size_t restored, failed;
    const char* line;
  } cases[] = {
      {0, 0, "rollback ended: there was nothing to put back"},
      {1, 0, "rollback ended: 1 file was put back"},
      {2, 0, "rollback ended: 2 files were put back"},
      {2, 1, "rollback ended: 2 files were put back, 1 file could not be"},
      {0, 3, "rollback ended: 3 files could not be put back"},
  };
  for (const auto& c : cases) EXPECT_EQ(RollbackSummary(c.restored, c.failed), c.line);
}

TEST_F(ReleaseCommandTest, RollbackWithNothingToRollBackChangesNothing) {
  WriteFile(app / "list.ini", "[UPDATEFILE]\nFILE1=http://h/f1\nFILE2=http://h/f2\n");
  const std::map<std::string, std::string> before = Tree();
  const ProgramResult r = Run({"--rollback"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Tree(), before);
}

// A previous copy that is not a regular file is never restored through; nor is a name that the
// saved list does not give.
TEST_F(ReleaseCommandTest, RollbackRestoresNothingThroughALinkOrADirectory) {
  WriteFile(app / "list.ini",
            "[UPDATEFILE]\nFILE1=http://h/f1\nFILE2=http://h/f2\nFILE3=http://h/f3\n");
  TempDir outside;
  WriteFile(outside / "secret", "outside");
  fs::create_symlink(outside / "secret", app / "f1.del");
  fs::create_directory(app / "f2.del");
  WriteFile(app / "f2.del/inner", "inner");
  WriteFile(app / "other.del", "not listed");
  const std::map<std::string, std::string> before = Tree();
  const ProgramResult r = Run({"--rollback"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("f1: not a regular file"));
  EXPECT_THAT(r.err, HasSubstr("f2: not a regular file"));
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(ReadFile(outside / "secret"), "outside");
}

TEST_F(ReleaseCommandTest, RollbackWaitsForNoOtherRun) {
  Serve(true);
  ASSERT_EQ(Run({"--quiet"}).exitCode, 4);
  const std::map<std::string, std::string> before = Tree();
  const TDirectoryLock other(app.path());
  ASSERT_TRUE(other.Acquired());
  const ProgramResult r = Run({"--rollback"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("另一个升级正在进行中"));
  EXPECT_EQ(Tree(), before);
}

// The rollback finds the previous copies in its own record of the last run's entries, whatever
// became of the saved list: deleted after a failed signature or an expired list, replaced by
// another list, or under another name after a new LISTADDRESS.
TEST_F(ReleaseCommandTest, RollbackFindsThePreviousCopiesWhateverBecameOfTheSavedList) {
  const struct {
    const char* label;
    std::function<void(const TempDir& app)> edit;
  } cases[] = {
      {"the saved list deleted", [](const TempDir& dir) { fs::remove(dir / "list.ini"); }},
      {"another list saved in its place",
       [](const TempDir& dir) {
         WriteFile(dir / "list.ini", "[INFO]\nVERSION=3.0\n[UPDATEFILE]\nFILE1=http://h/other\n");
       }},
      {"a new LISTADDRESS",
       [](const TempDir& dir) {
         WriteFile(dir / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/v3/list3.ini") +
                                           "\nLOGFILE=update.log\n[INFO]\nVERSION=1.0\n");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    InstallAnew();
    Serve(true);
    ASSERT_EQ(Run({"--quiet"}).exitCode, 4);
    ASSERT_EQ(ReadFile(app / "f1"), New("f1"));
    c.edit(app);
    const ProgramResult r = Run({"--rollback"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("restored f1"));
    for (const std::string name : {"f1", "f2", "f3"})
      EXPECT_EQ(ReadFile(app / name), "old " + name) << name;
    for (const auto& [name, content] : Tree())
      EXPECT_FALSE(name.ends_with(".bak") || name.ends_with(".del")) << name;
  }
}

// Every previous copy found that cannot go back is reported, and the rollback fails, with or
// without the saved list.
TEST_F(ReleaseCommandTest, RollbackReportsEveryCopyItCannotPutBack) {
  Serve(true);
  ASSERT_EQ(Run({"--quiet"}).exitCode, 4);
  fs::remove(app / "list.ini");
  TempDir outside;
  WriteFile(outside / "secret", "outside");
  fs::remove(app / "f1.del");
  fs::create_symlink(outside / "secret", app / "f1.del");
  const ProgramResult r = Run({"--rollback"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("not restored f1: not a regular file"));
  EXPECT_THAT(r.err, Not(HasSubstr("nothing to roll back")));
  EXPECT_EQ(ReadFile(outside / "secret"), "outside");
}

// A kill in the clean-up of a release that landed whole leaves some previous copies: a rollback
// says so and puts none of them back under the new version.
TEST_F(ReleaseCommandTest, RollbackAfterAReleaseLandedWholeSaysSoAndPutsNothingBack) {
  Serve(false);
  ASSERT_EQ(Run({"--quiet"}).exitCode, 3);
  WriteFile(app / "f1.del", "old f1");
  WriteFile(app / "f3.del", "old f3");
  const ProgramResult r = Run({"--rollback"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("nothing to roll back: version 2.0 was installed whole"));
  EXPECT_THAT(r.err, Not(HasSubstr("restored")));
  EXPECT_EQ(ReadFile(app / "Config.ini"), ConfigText("2.0"));
  for (const std::string name : {"f1", "f2", "f3"}) EXPECT_EQ(ReadFile(app / name), New(name));
  for (const auto& [name, content] : Tree())
    EXPECT_FALSE(name.ends_with(".bak") || name.ends_with(".del")) << name;
}

// A run killed in the middle of a download leaves the piece and no note. The next run
// continues it only for the file it is the beginning of; a piece of the previous release's
// file is fetched anew, not continued into a failed hash. (The file is larger than the blocks
// a download reaches the disk in, so that the kill leaves a piece.)
TEST_F(ReleaseCommandTest, APieceAKillLeftIsContinuedOnlyForItsOwnFile) {
  constexpr std::size_t kSize = std::size_t{10} << 20;
  const auto content = [](const std::string& release) {
    std::string bytes(kSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>((i * 7 + release.size() * 13 + release[0]) % 251);
    return bytes;
  };
  // Release `version` whose f2 is bound by its size and hash; Config.ini is listed first.
  const auto serve = [&](const std::string& version, Response f2) {
    Server().reset();
    UpdateList list(version);
    list.File(Server().url("/Config.ini")).File(Server().url("/f2"));
    const std::string bytes = content(version);
    list.Key("SIZE", std::to_string(bytes.size())).Key("SHA256", test_support::Sha256Hex(bytes));
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    Server().file("/Config.ini", ConfigText(version));
    Server().on("HEAD", "/f2", Response{.body = bytes});
    f2.body = bytes;
    Server().on("GET", "/f2", f2);
  };
  const struct {
    const char* label;
    std::string next;  // the release the run after the kill brings
    bool continued;
  } cases[] = {{"the same release", "2.0", true}, {"the next release", "3.0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    InstallAnew();
    serve("2.0", Response{.trickleBytes = 64 * 1024, .trickleIntervalMs = 5});
    {
      test_support::ChildProcess run(
          {{app / "updater", "--quiet"}, kNoDisplay, app.path(), app / "killed.out"});
      ASSERT_TRUE(run.WaitUntil(
          [&] {
            std::error_code error;
            return fs::file_size(app / "f2.bak", error) > 0 && !error;
          },
          std::chrono::seconds(30)));
      run.Kill();
      ASSERT_TRUE(run.WaitFor(std::chrono::seconds(10)));
    }
    const std::size_t piece = fs::file_size(app / "f2.bak");
    ASSERT_LT(piece, kSize);
    // A server that serves ranges: the rest of its own file from where the piece ends.
    const std::string served = content(c.next);
    serve(c.next, Response{});
    const std::string total = std::to_string(served.size());
    const std::string range = "bytes=" + std::to_string(piece) + "-";
    Server().onRange("/f2", range,
                     Response{.status = 206,
                              .reason = "Partial Content",
                              .headers = {{"Content-Range", "bytes " + std::to_string(piece) + "-" +
                                                                std::to_string(served.size() - 1) +
                                                                "/" + total}},
                              .body = served.substr(piece)});
    const ProgramResult r = Run({"--quiet"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(ReadFile(app / "f2") == served);
    std::vector<std::string> asked;
    for (const auto& q : Server().requests())
      if (q.method == "GET" && q.target == "/f2") asked.push_back(q.header("Range"));
    EXPECT_EQ(asked, std::vector<std::string>{c.continued ? range : ""});
  }
}

}  // namespace
