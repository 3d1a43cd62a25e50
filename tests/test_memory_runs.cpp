// The run's rules on a platform of the tests' own: files in memory, HTTP from a table, a clock
// that only the run's waits move. No temporary directory, socket or event loop is involved, so
// what these show is the engine's own doing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UpdateRun.h"
#include "support/RecordingObserver.h"
#include "support/ShownTexts.h"
#include "support/UpdateList.h"
#include "support/memory/MemoryPlatform.h"

using test_support::kNoList;
using test_support::kNoNewVersion;
using test_support::kSuccess;
using test_support::TMemoryPlatform;
using test_support::TRecordingObserver;
using test_support::UpdateList;

namespace {

// Serves both as the key into the table of HTTP answers and as the text expected in the request
// log, so the two cannot drift apart.
const std::string kListUrl = "http://updates.example/app/list.ini";

class MemoryRunTest : public ::testing::Test {
 protected:
  // The map's operator[] adds an empty entry for a name it lacks, so even reading through this
  // makes the file exist. Ask Exists first where absence matters. The name is joined to place.dir
  // without a separator, so the directory has to end in one.
  std::string& File(const std::string& name) { return memory.files.files[place.dir + name]; }
  // Counts instead of indexing, so asking does not create the file.
  bool Exists(const std::string& name) const {
    return memory.files.files.count(place.dir + name) > 0;
  }
  // Replaces the whole file. An empty version still writes a "VERSION=" line, which is how the
  // version table gets a local side without a version.
  void Config(const std::string& version) {
    File("Config.ini") =
        "[UPDATE]\nLISTADDRESS=" + kListUrl + "\n[INFO]\nVERSION=" + version + "\n";
  }
  // The list of `version` naming a.txt and b.txt, each served as "new NAME".
  void Release(const std::string& version) {
    // The files are added as a.txt, then b.txt, and the order of requests expected further down
    // follows from that.
    UpdateList list(version);
    for (const std::string name : {"a.txt", "b.txt"}) {
      const std::string url = "http://updates.example/app/" + name;
      list.File(url);
      memory.http.answers[url] = {.body = "new " + name};
    }
    memory.http.answers[kListUrl] = {.body = list.Text()};
  }
  // Builds a new run per call, so only `memory` and `observer` carry anything from one call to the
  // next. StopUpdate is called only when Execute returns true, and the outcome is read after both.
  TRunOutcome Run(bool checkOnly = false) {
    TUpdateRun run(memory.Platform(), place, observer);
    run.SetCheckOnly(checkOnly);
    if (run.Execute()) run.StopUpdate();
    return run.Outcome();
  }
  // Holds the texts of all runs since observer.said was last cleared, in the order they were said.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& said : observer.said) out.push_back(said.Text);
    return out;
  }

  TMemoryPlatform memory;
  // A path that should not exist on the real disk, so that a test can check that no directory
  // appeared there.
  const TRunPlace place = RunPlaceInDir("/nowhere/on/disk/app");
  TRecordingObserver observer;
};

// Without Config.ini there is no list address, so the run has to fail before its first request.
TEST_F(MemoryRunTest, WithoutConfigTheListIsNotFoundAndNothingIsAsked) {
  EXPECT_EQ(Run(), TRunOutcome::Failed);
  EXPECT_EQ(Messages(), std::vector<std::string>{kNoList});
  EXPECT_TRUE(memory.http.requests.empty());
  EXPECT_FALSE(std::filesystem::exists(place.dir));  // all of it happened in memory
}

// The refused answer carries a body that would pass for a newer list, version 9 against 1.0. Were
// the status ignored, the run would go on to a GET and keep list.ini, and both are checked.
TEST_F(MemoryRunTest, AListTheServerRefusesIsNotKept) {
  Config("1.0");
  for (const long status : {404L, 500L}) {
    SCOPED_TRACE(status);
    // The observer and the request log outlive a round, so without clearing them the second status
    // would be compared with the messages and requests of both.
    observer.said.clear();
    memory.http.requests.clear();
    memory.http.answers[kListUrl] = {.status = status, .body = "[INFO]\nVERSION=9\n"};
    EXPECT_EQ(Run(), TRunOutcome::Failed);
    EXPECT_EQ(Messages(), std::vector<std::string>{kNoList});
    EXPECT_EQ(memory.http.requests, std::vector<std::string>{"HEAD " + kListUrl});
    EXPECT_FALSE(Exists("list.ini"));
  }
}

// The comparison goes byte by byte: "1.9" and "1.10" first differ at '9' against '1', so the
// listed one sorts earlier, while "1.9a" extends "1.9" and sorts later.
TEST_F(MemoryRunTest, OnlyAListVersionThatSortsAfterTheLocalOneIsNew) {
  const struct {
    const char* local;
    const char* listed;
    TRunOutcome outcome;
  } cases[] = {
      {"1.0", "1.0", TRunOutcome::UpToDate},
      {"2.0", "1.0", TRunOutcome::UpToDate},
      {"1.0", "2.0", TRunOutcome::UpdateAvailable},
      {"1.9", "1.10", TRunOutcome::UpToDate},  // bytes, not numbers: "1.10" sorts first
      {"1.9", "1.9a", TRunOutcome::UpdateAvailable},
      {"", "2.0", TRunOutcome::UpToDate},  // no version on either side is never newer
      {"1.0", "", TRunOutcome::UpToDate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.local) + " against " + c.listed);
    observer.said.clear();
    memory.http.requests.clear();
    Config(c.local);
    Release(c.listed);
    // With check only set, a newer version shows in the outcome alone and no message is said; the
    // message appears only when there is nothing new.
    EXPECT_EQ(Run(/*checkOnly=*/true), c.outcome);
    const std::vector<std::string> shown = c.outcome == TRunOutcome::UpToDate
                                               ? std::vector<std::string>{kNoNewVersion}
                                               : std::vector<std::string>{};
    EXPECT_EQ(Messages(), shown);
    // A check asks for the list alone.
    EXPECT_EQ(memory.http.requests,
              (std::vector<std::string>{"HEAD " + kListUrl, "GET " + kListUrl}));
    // An absent file passes as well as an empty one, since File adds the entry. What this rules
    // out is the served "new a.txt" having been written.
    EXPECT_EQ(File("a.txt"), "");
  }
}

TEST_F(MemoryRunTest, AReleaseIsAskedForInTheOrderHeadListGetListHeadEachGetEach) {
  Config("1.0");
  Release("2.0");
  // Both files exist beforehand, so the run has to replace them, and the checks for leftover .bak
  // and .del files cover that path.
  File("a.txt") = "old a.txt";
  File("b.txt") = "old b.txt";
  EXPECT_EQ(Run(), TRunOutcome::Updated);
  EXPECT_EQ(Messages(), std::vector<std::string>{kSuccess});
  const std::string base = "http://updates.example/app/";
  EXPECT_EQ(memory.http.requests,
            (std::vector<std::string>{"HEAD " + kListUrl, "GET " + kListUrl,
                                      "HEAD " + base + "a.txt", "HEAD " + base + "b.txt",
                                      "GET " + base + "a.txt", "GET " + base + "b.txt"}));
  for (const std::string name : {"a.txt", "b.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(File(name), "new " + name);
    EXPECT_FALSE(Exists(name + ".bak"));
    EXPECT_FALSE(Exists(name + ".del"));
  }
  // An accepted list stays on disk with the very bytes that were served.
  EXPECT_EQ(File("list.ini"), memory.http.answers[kListUrl].body);
}

TEST_F(MemoryRunTest, TwoRunsOnTwoDirectoriesShareOnePlatform) {
  const TRunPlace places[] = {RunPlaceInDir("/one"), RunPlaceInDir("/two")};
  for (const TRunPlace& p : places) {
    // The directory is part of the address, so each run has its own list and its own a.txt; a
    // mix-up would show in the contents.
    const std::string list = "http://updates.example" + p.dir + "list.ini";
    memory.files.files[p.configFile] = "[UPDATE]\nLISTADDRESS=" + list + "\n[INFO]\nVERSION=1.0\n";
    memory.http.answers[list] = {
        .body = UpdateList("2.0").File("http://updates.example" + p.dir + "a.txt").Text()};
    memory.http.answers["http://updates.example" + p.dir + "a.txt"] = {.body = "new of " + p.dir};
  }
  TRecordingObserver secondObserver;
  // Both runs are built before either executes, so state shared between them through the platform
  // would have a chance to show.
  TUpdateRun first(memory.Platform(), places[0], observer);
  TUpdateRun second(memory.Platform(), places[1], secondObserver);
  if (first.Execute()) first.StopUpdate();
  if (second.Execute()) second.StopUpdate();
  EXPECT_EQ(first.Outcome(), TRunOutcome::Updated);
  EXPECT_EQ(second.Outcome(), TRunOutcome::Updated);
  for (const TRunPlace& p : places) {
    SCOPED_TRACE(p.dir);
    EXPECT_EQ(memory.files.files[p.dir + "a.txt"], "new of " + p.dir);
    EXPECT_EQ(memory.files.files.count(p.dir + "list.ini"), 1u);
  }
}

// The decoder is the platform's: Config.ini and the list reach the run as it decodes them.
TEST_F(MemoryRunTest, SettingsAndListsAreReadThroughThePlatformsDecoder) {
  constexpr std::string_view kMark = "REVERSED:";
  // The mark is nine bytes long, matching the remove_prefix below. The list is served without it,
  // so the same run also goes through the nullopt branch.
  const TIniTextDecoder reversing = [](std::string_view bytes) -> std::optional<std::string> {
    if (!bytes.starts_with("REVERSED:")) return std::nullopt;  // read as it is
    bytes.remove_prefix(9);
    return std::string(bytes.rbegin(), bytes.rend());
  };
  const std::string config = "[UPDATE]\nLISTADDRESS=" + kListUrl + "\n[INFO]\nVERSION=1.0\n";
  File("Config.ini") = std::string(kMark) + std::string(config.rbegin(), config.rend());
  memory.http.answers[kListUrl] = {.body = UpdateList("2.0").Text()};
  TRunPlatform platform = memory.Platform();
  // Only this local platform gets the decoder. The later memory.Platform() call yields one without
  // it, which the second run depends on.
  platform.decoder = reversing;
  TUpdateRun run(platform, place, observer);
  run.SetCheckOnly(true);
  if (run.Execute()) run.StopUpdate();
  EXPECT_EQ(run.Outcome(), TRunOutcome::UpdateAvailable);
  // The address could only be found by decoding Config.ini, so the first request proves that the
  // decoded text was used.
  EXPECT_EQ(memory.http.requests.front(), "HEAD " + kListUrl);
  // Without the decoder the same bytes name no list.
  observer.said.clear();
  TUpdateRun plain(memory.Platform(), place, observer);
  if (plain.Execute()) plain.StopUpdate();
  EXPECT_EQ(Messages(), std::vector<std::string>{kNoList});
}

}  // namespace
