// A release lands whole: Config.ini, which records the version, is swapped only after every
// other file is in place, so a run that stopped part-way is seen again and repaired by the
// next one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/StateFileName.h"
#include "engine/Rollback.h"
#include "support/RunFixture.h"
#include "support/Sha256Hex.h"
#include "support/ShownTexts.h"
#include "support/TestPlatform.h"
#include "support/UpdateList.h"
#include "support/WatchedFiles.h"

using test_support::kSuccess;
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
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

// Installed at version 1.0; the release brings 2.0 of each, Config.ini listed first as a list
// ordered by name has it, and f2 failing when `f2Fails`.
class ReleaseTest : public RunTest {
 protected:
  std::string ConfigText(const std::string& version) const {
    return "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\n[INFO]\nVERSION=" + version +
           "\n";
  }
  void Install() {
    WriteFile(app / "Config.ini", ConfigText("1.0"));
    for (const std::string name : {"f1", "f2", "f3"}) WriteFile(app / name, Old(name));
  }
  static std::string Old(const std::string& name) { return "old " + name; }
  static std::string New(const std::string& name) { return "new " + name + ", release 2.0"; }
  std::string Served(const std::string& name) const {
    return name == "Config.ini" ? ConfigText("2.0") : New(name);
  }
  static std::vector<std::string> Names() { return {"Config.ini", "f1", "f2", "f3"}; }

  void Serve(bool hashed, bool f2Fails, bool f3Trickles = false) {
    Server().reset();
    UpdateList list("2.0");
    for (const std::string& name : Names()) {
      list.File(Server().url("/" + name), "2.0");
      if (hashed) {
        list.Key("SIZE", std::to_string(Served(name).size()));
        list.Key("SHA256", Sha256Hex(Served(name)));
      }
    }
    Server().on("*", "/list.ini", Response{.body = list.Text()});
    for (const std::string& name : Names()) Server().file("/" + name, Served(name));
    if (f2Fails)
      Server().on("*", "/f2", Response{.status = 500, .reason = "Internal Server Error"});
    if (f3Trickles)
      Server().on("*", "/f3",
                  Response{.body = New("f3"), .trickleBytes = 1, .trickleIntervalMs = 50});
  }
  bool IsNew(const std::string& name) const { return ReadFile(app / name) == Served(name); }
  std::set<std::string> WorkFiles() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(app.path())) {
      const std::string n = e.path().filename().string();
      if (n.ends_with(".bak") || n.ends_with(".del")) out.insert(n);
    }
    return out;
  }
  std::vector<std::string> FilesGot() const {
    std::vector<std::string> out;
    for (const auto& r : Server().requests())
      if (r.method == "GET" && r.target != "/list.ini") out.push_back(r.target.substr(1));
    return out;
  }
};

struct StopCase {
  const char* label;
  bool answerYes;
  bool cancelDuringF3;
  std::vector<std::string> newAfter;  // the files swapped in by the stopped run
  TRunOutcome outcome;
  std::vector<std::string> messages;
};

TEST_F(ReleaseTest, AStoppedRunRecordsNoVersionAndTheNextRunRepairsIt) {
  const std::vector<StopCase> cases = {
      {"f2 fails, answered 是",
       true,
       false,
       {"f1", "f3"},
       TRunOutcome::PartlyUpdated,
       {Question("f2"), kSuccess}},
      {"f2 fails, answered 否", false, false, {"f1"}, TRunOutcome::Cancelled, {Question("f2")}},
      {"cancelled during f3", true, true, {}, TRunOutcome::Cancelled, {}},
  };
  for (const bool hashed : {false, true}) {
    for (const StopCase& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (hashed ? ", with hashes" : ", without hashes"));
      StartClean();
      Install();
      Serve(hashed, true, c.cancelDuringF3);
      answerYes = c.answerYes;
      if (c.cancelDuringF3)
        During([] { return Server().bodyBytesSent("/f3") > 0; }, [this] { Click(); });
      std::string labelAtQuestion;
      onDialog = [&](const TObserved& r) {
        if (r.Kind == TObservedKind::YesNo) labelAtQuestion = LastFileName();
      };
      Click();
      onDialog = nullptr;
      EXPECT_EQ(Messages(), c.messages);
      EXPECT_EQ(run->Outcome(), c.outcome);
      EXPECT_EQ(ReadFile(app / "Config.ini"), ConfigText("1.0")) << "the version was recorded";
      EXPECT_FALSE(fs::exists(app / "Config.ini.bak")) << "the new Config.ini was kept";
      for (const std::string name : {"f1", "f2", "f3"}) {
        const bool swapped = std::count(c.newAfter.begin(), c.newAfter.end(), name) > 0;
        EXPECT_EQ(IsNew(name), swapped) << name;
      }
      // The question names the failed file; the labels keep the last one downloaded.
      if (!c.cancelDuringF3) {
        EXPECT_EQ(labelAtQuestion, "f3");
      }

      StartClean();
      Serve(hashed, false);
      answerYes = true;
      Click();
      EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
      EXPECT_EQ(run->Outcome(), TRunOutcome::Updated);
      for (const std::string& name : Names()) EXPECT_TRUE(IsNew(name)) << name;
      EXPECT_THAT(WorkFiles(), IsEmpty());
      // With hashes only what is missing moves; without them every file moves again.
      std::vector<std::string> moved;
      for (const std::string& name : Names())
        if (!hashed || std::count(c.newAfter.begin(), c.newAfter.end(), name) == 0)
          moved.push_back(name);
      EXPECT_EQ(FilesGot(), moved);
    }
  }
}

TEST_F(ReleaseTest, ConfigIniIsSwappedAfterEveryOtherFile) {
  Install();
  Serve(false, false);
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_EQ(run->Outcome(), TRunOutcome::Updated);
  for (const std::string& name : Names()) EXPECT_TRUE(IsNew(name)) << name;
  // Downloaded in list order; only the swaps wait.
  EXPECT_THAT(FilesGot(), ElementsAre("Config.ini", "f1", "f2", "f3"));
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

// A name that can never be installed does not hold the version back; the run only says, by its
// outcome, that not everything is installed.
TEST_F(ReleaseTest, ARefusedNameDoesNotHoldTheVersionBack) {
  Install();
  UpdateList list("2.0");
  list.File(Server().url("/Config.ini")).File(Server().url("/f1")).File(Server().url("/x\\y.dll"));
  Server().on("*", "/list.ini", Response{.body = list.Text()});
  Server().file("/Config.ini", ConfigText("2.0"));
  Server().file("/f1", New("f1"));
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_EQ(run->Outcome(), TRunOutcome::PartlyUpdated);
  EXPECT_TRUE(IsNew("Config.ini"));
  EXPECT_TRUE(IsNew("f1"));
}

// A kill between the last swap and the clean-up leaves the previous copies behind with the
// version already recorded: the next run finds nothing new and removes them.
TEST_F(ReleaseTest, LeftoversOfARecordedReleaseGoWithTheNextRun) {
  Install();
  Serve(false, false);
  for (const std::string& name : Names()) WriteFile(app / name, Served(name));
  WriteFile(app / "f1.del", Old("f1"));
  WriteFile(app / "f2.bak", New("f2"));
  WriteFile(app / "unlisted.del", "not ours");
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{test_support::kNoNewVersion});
  EXPECT_EQ(WorkFiles(), std::set<std::string>{"unlisted.del"});
}

// Up-to-date entries are skipped, but their leftovers are not: a swapped file's previous copy
// and a stale download of a file that turned out up to date both go at the clean-up.
TEST_F(ReleaseTest, TheCleanUpCoversEntriesSkippedAsUpToDate) {
  Install();
  Serve(true, false);
  WriteFile(app / "f1", New("f1"));  // swapped in by a run that stopped
  WriteFile(app / "f1.del", Old("f1"));
  WriteFile(app / "f3", New("f3"));
  WriteFile(app / "f3.bak", New("f3"));
  Click();
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  EXPECT_THAT(FilesGot(), ElementsAre("Config.ini", "f2"));
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

}  // namespace

namespace {

// The configuration file's previous copy goes after every other: while it is there, a rollback
// still finds the others. Enough files that the clean-up's threads share them out, and few
// enough that the flush pass makes no pass over the whole file system.
TEST_F(ReleaseTest, TheCleanUpRemovesTheConfigurationFilesCopyLast) {
  Install();
  UpdateList list("2.0");
  list.File(Server().url("/Config.ini"));
  Server().file("/Config.ini", ConfigText("2.0"));
  const std::vector<std::string> names = {"g1", "g2", "g3", "g4", "g5", "g6"};
  for (const std::string& name : names) {
    WriteFile(app / name, Old(name));
    list.File(Server().url("/" + name));
    Server().file("/" + name, New(name));
  }
  Server().on("*", "/list.ini", Response{.body = list.Text()});
  const TRunPlatform real = test_support::TestPlatform();
  test_support::TWatchedFiles files(real.files);
  TUpdateRun watched({real.http, files, real.events, real.clock, real.processes, real.decoder},
                     place, observer);
  if (watched.Execute()) watched.StopUpdate();
  ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
  std::vector<std::string> copies;
  for (const std::string& path : files.Deleted())
    if (path.ends_with(".del")) copies.push_back(fs::path(path).filename().string());
  ASSERT_EQ(copies.size(), names.size() + 1);
  EXPECT_EQ(copies.back(), "Config.ini.del");
  EXPECT_THAT(WorkFiles(), IsEmpty());
}

// A kill in the clean-up leaves some previous copies. Once the configuration file's is gone,
// or the record says the release is in place, the release landed whole: a rollback then puts
// nothing back, which would mix two releases under the new version for good, and removes what
// the clean-up left. Before that, every previous copy is still there and all go back.
TEST_F(ReleaseTest, ARollbackNeverMixesTwoReleases) {
  const struct {
    const char* label;
    std::vector<std::string> copiesLeft;  // previous copies the killed clean-up had not removed
    bool marked;                          // the record says the release is in place
    bool newRelease;                      // what is installed after the rollback
  } cases[] = {
      {"the configuration file's copy removed", {"f1", "f3"}, true, true},
      {"the configuration file's copy removed, an older record", {"f2"}, false, true},
      {"the clean-up begun", {"Config.ini", "f1", "f2"}, true, true},
      {"the clean-up not begun", {"Config.ini", "f1", "f2", "f3"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    StartClean();
    Install();
    Serve(false, false);
    Click();
    ASSERT_EQ(Messages(), std::vector<std::string>{kSuccess});
    for (const std::string& name : c.copiesLeft)
      WriteFile(app / (name + ".del"), name == "Config.ini" ? ConfigText("1.0") : Old(name));
    std::string record = ReadFile(app / kEntriesFileName);
    if (const std::size_t mark = record.find("landed\n"); !c.marked && mark != std::string::npos)
      record.erase(mark, 7);
    WriteFile(app / kEntriesFileName, record);
    const TRunLog log(test_support::TestPlatform().files);
    const TRollbackResult result =
        RollBack(test_support::TestIni(), test_support::TestPlatform().files, place, log);
    EXPECT_EQ(result.landed, c.newRelease ? "2.0" : "");
    EXPECT_TRUE(result.failures.empty());
    for (const std::string& name : Names()) {
      EXPECT_EQ(ReadFile(app / name), c.newRelease           ? Served(name)
                                      : name == "Config.ini" ? ConfigText("1.0")
                                                             : Old(name))
          << name;
    }
    EXPECT_THAT(WorkFiles(), IsEmpty());
  }
}

}  // namespace
