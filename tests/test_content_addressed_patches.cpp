// A content-addressed release's patches, as an installation meets them: two releases patched
// from one old file both uploaded beside each other, and a mirror or a cache still serving the
// first one's list. The installation takes that release through its own patch, never the
// later release's, and downloads nothing whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "support/ProgramFixture.h"
#include "support/PublishTool.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"
#include "support/VendorSite.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::Server;
using test_support::SiteFiles;
using test_support::TempDir;
using test_support::UploadedSite;
using test_support::WriteFile;

// A file of many lines; each release changes one of them, so its patch is small.
std::string Lines(int changed, const std::string& version) {
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += "line " + std::to_string(i) + (i == changed ? " of " + version : "") + "\n";
  return text;
}

class ContentAddressedPatchTest : public test_support::ProgramTest {
 public:
  void SetUp() override {
    ProgramTest::SetUp();
    fs::create_directories(vendor / "old");
    fs::create_directories(vendor / "rel");
    fs::create_directories(vendor / "site");
    WriteFile(vendor / "old/a.bin", kOld);
  }
  // Publishes `version` with a.bin as `now`, patched from old/, and uploads the whole site as it
  // stands; returns the list.
  std::string Release(const std::string& version, const std::string& now) {
    WriteFile(vendor / "rel/a.bin", now);
    const auto r = test_support::Publish(
        {"--version", version, "--base-url", site.Url(""), "--content-addressed", "--patch-from",
         "old", "-o", "site/list.ini", "rel"},
        vendor.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    site.Upload(SiteFiles(vendor / "site"));
    return ReadFile(vendor / "site/list.ini");
  }
  std::string Listed(const std::string& list, const std::string& key) const {
    WriteFile(vendor / "read.ini", list);
    return ReadIniString(test_support::TestIni(), vendor / "read.ini", "UPDATEFILE", key);
  }
  // The path below the server's root that a URL of the site names.
  std::string Target(const std::string& url) const {
    return "/myapp/" + url.substr(site.Url("").size());
  }

  const std::string kOld = Lines(-1, "1.0");
  TempDir vendor;
  UploadedSite site{vendor / "site", "/myapp/"};
};

TEST_F(ContentAddressedPatchTest, AListStillServedTakesItsOwnPatchBesideALaterOne) {
  const struct {
    const char* name;
    std::string version;
    std::string now;
  } releases[] = {
      {"the release a cache still serves", "2.0", Lines(10, "2.0")},
      {"the one after, from the same old file", "2.1", Lines(3000, "2.1")},
  };
  std::vector<std::string> lists;
  for (const auto& c : releases) {
    SCOPED_TRACE(c.name);
    lists.push_back(Release(c.version, c.now));
  }
  EXPECT_NE(Listed(lists[0], "PATCH1_1"), Listed(lists[1], "PATCH1_1"));
  Server().file("/myapp/list.ini", lists[0]);
  WriteFile(app / "a.bin", kOld);
  WriteFile(app / "Config.ini",
            "[UPDATE]\nLISTADDRESS=" + site.Url("list.ini") + "\n[INFO]\nVERSION=1.0\n");
  const auto r = Run({"--quiet"});
  EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
  EXPECT_TRUE(ReadFile(app / "a.bin") == releases[0].now);
  EXPECT_EQ(Server().count("GET", Target(Listed(lists[0], "PATCH1_1"))), 1);
  EXPECT_EQ(Server().count("GET", Target(Listed(lists[0], "FILE1"))), 0);  // nothing whole
}

}  // namespace
