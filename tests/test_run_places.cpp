// A run is given the directory it works in and its configuration file: nothing of it is the
// process's, so two runs on two directories live in one process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RunFixture.h"
#include "support/ShownTexts.h"
#include "support/TestPlatform.h"
#include "support/UpdateList.h"

using test_support::kSuccess;
using test_support::ReadFile;
using test_support::Response;
using test_support::RunTest;
using test_support::Server;
using test_support::TempDir;
using test_support::TestPlatform;
using test_support::TRecordingObserver;
using test_support::UpdateList;
using test_support::WriteFile;

namespace {

class RunPlaceTest : public RunTest {
 protected:
  // An installation at 1.0 in `dir` whose list, under `site`, brings a.txt of release 2.0.
  static void Install(const TempDir& dir, const std::string& site) {
    WriteFile(dir / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url(site + "/list.ini") +
                                      "\n[INFO]\nVERSION=1.0\n");
    WriteFile(dir / "a.txt", "old a");
    Server().on("*", site + "/list.ini",
                Response{.body = UpdateList("2.0").File(Server().url(site + "/a.txt")).Text()});
    Server().file(site + "/a.txt", "new a of " + site);
  }
};

TEST_F(RunPlaceTest, TwoRunsOnTwoDirectoriesLiveInOneProcess) {
  TempDir other;
  Install(app, "/one");
  Install(other, "/two");
  // Both runs exist before either starts: neither takes its directory from the process.
  TRecordingObserver secondObserver;
  TUpdateRun second(TestPlatform(), RunPlaceInDir(other.path()), secondObserver);
  const struct {
    const char* what;
    TUpdateRun& run;
    TRecordingObserver& observer;
    const TempDir& dir;
    std::string site;
  } runs[] = {
      {"the first, in the fixture's directory", *run, observer, app, "/one"},
      {"the second, in another directory", second, secondObserver, other, "/two"},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    if (r.run.Execute()) r.run.StopUpdate();
    ASSERT_EQ(r.observer.said.size(), 1u);
    EXPECT_EQ(r.observer.said.front().Text, kSuccess);
    EXPECT_EQ(r.run.Place().dir, RunPlaceInDir(r.dir.path()).dir);
    EXPECT_EQ(r.run.ListFile, r.run.Place().dir + "list.ini");
  }
  // Each directory holds its own release and list, and nothing of the other's.
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(ReadFile(r.dir / "a.txt"), "new a of " + r.site);
    EXPECT_EQ(ReadFile(r.dir / "list.ini"),
              UpdateList("2.0").File(Server().url(r.site + "/a.txt")).Text());
    EXPECT_EQ(
        ReadFile(r.dir / "Config.ini"),
        "[UPDATE]\nLISTADDRESS=" + Server().url(r.site + "/list.ini") + "\n[INFO]\nVERSION=1.0\n");
  }
}

}  // namespace
