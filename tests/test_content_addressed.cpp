// Content-addressed releases: every file under files/<SHA-256>/NAME, so that an upload never
// changes a file that a served list names. The release served stays whole while a newer one
// uploads beside it, and the newer one is taken once its list, uploaded last, is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/GlobalFunction.h"
#include "core/IniFile.h"
#include "support/MinisignCliKey.h"
#include "support/PublishTool.h"
#include "support/RunProgram.h"
#include "support/Sha256Hex.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"
#include "support/TestServer.h"
#include "support/VendorSite.h"

namespace {

namespace fs = std::filesystem;
using test_support::MinisignCliKey;
using test_support::Publish;
using test_support::ReadFile;
using test_support::Server;
using test_support::Sha256Hex;
using test_support::SiteFiles;
using test_support::TempDir;
using test_support::UploadedSite;
using test_support::WriteFile;

// It ends in a slash because the tests append relative paths straight to it: kBase + "files/..."
// is the exact URL expected in the list. The two publish tests that use it compare strings and
// local files only; they fetch nothing from it.
const std::string kBase = "https://cdn.example.com/app/";

// Reads through ReadIniString from core/IniFile.h rather than searching the text, so the
// expectations rest on how that reader parses sections and keys.
std::string Value(const std::string& ini, const std::string& section, const std::string& key) {
  return ReadIniString(test_support::TestIni(), ini, section, key);
}

// Publishes a two-file release, then rebuilds from the files on disk what the list and the site
// directory must hold: for each entry the path is files/, the digest of the content, then the
// name, and the same digest must stand in the list.
TEST(ContentAddressedPublishTest, EveryFileLiesUnderItsDigestAndKeepsItsName) {
  TempDir work;
  fs::create_directories(work / "rel");
  WriteFile(work / "rel/" + "app.exe", "program 2.0");
  WriteFile(work / "rel/" + "报告 1.txt", "notes");
  WriteFile(work / "cfg.ini", "[UPDATE]\nLISTADDRESS=" + kBase + "list.ini\n[INFO]\nVERSION=1\n");
  // This run comes before site/ exists and must fail with 1. The directory is made only
  // afterwards, so the identical second call shows that its absence was the cause.
  const auto r = Publish({"--version", "2.0", "--base-url", kBase, "--content-addressed",
                          "--config", "cfg.ini", "-o", "site/list.ini", "rel"},
                         work.path());
  fs::create_directories(work / "site");
  ASSERT_EQ(r.exitCode, 1) << "the list's directory must exist first: " << r.err;
  const auto ok = Publish({"--version", "2.0", "--base-url", kBase, "--content-addressed",
                           "--config", "cfg.ini", "-o", "site/list.ini", "rel"},
                          work.path());
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_NE(ok.err.find("upload them to " + kBase + "files/ first"), std::string::npos) << ok.err;

  const std::string list = work / "site/" + "list.ini";
  std::set<std::string> expected = {"list.ini"};
  // Config.ini is an entry as well, though the test never wrote it into rel: the run with --config
  // puts it there. The numbers are the suffixes of the FILE and SHA256 keys, so entry 2 is read
  // from FILE2 and SHA2562.
  const struct {
    int n;
    const char* name;
  } entries[] = {{1, "Config.ini"}, {2, "app.exe"}, {3, "报告 1.txt"}};
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    // Must be read after the publish. The digest belongs to Config.ini with its new VERSION, not
    // to cfg.ini, which still says 1.
    const std::string content =
        ReadFile(work / "rel/" + e.name);  // Config.ini as --config wrote it
    const std::string path = "files/" + Sha256Hex(content) + "/" + e.name;
    const std::string url = Value(list, "UPDATEFILE", "FILE" + std::to_string(e.n));
    EXPECT_EQ(url, kBase + path);
    EXPECT_EQ(GetUrlFileName(url), e.name);  // installed under its own name
    EXPECT_EQ(Value(list, "UPDATEFILE", "SHA256" + std::to_string(e.n)), Sha256Hex(content));
    EXPECT_EQ(ReadFile(work / "site/" + path), content);
    expected.insert(path);
  }
  EXPECT_EQ(Value(work / "rel/" + "Config.ini", "INFO", "VERSION"), "2.0");
  // Compares the whole set of paths, so one extra file under site/ fails the test just as a
  // missing one does.
  EXPECT_EQ(SiteFiles(work / "site"), expected);  // no work file left behind
}

// With -o site/list.ini the files would go to site/files, which is the release itself in the
// second case and its parent in the third. Each refusal has to come before any write, so the
// directory tree is compared before and after, and standard output must stay empty.
TEST(ContentAddressedPublishTest, NoPlaceForTheFilesOrAPlaceInsideTheReleaseWritesNothing) {
  const struct {
    const char* label;
    std::vector<std::string> args;  // after --content-addressed
    const char* said;
  } cases[] = {
      {"no list file",
       {"site/files/rel"},
       "--content-addressed puts the files beside the list: it needs -o"},
      {"the release is files/ beside the list",
       {"-o", "site/list.ini", "site/files"},
       "which holds the release directory"},
      {"the release lies in files/ beside the list",
       {"-o", "site/list.ini", "site/files/rel"},
       "which holds the release directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir work;
    fs::create_directories(work / "site/files/rel");
    WriteFile(work / "site/files/rel/a", "a");
    const auto before = test_support::Snapshot(work.path());
    std::vector<std::string> args = {"--version", "2", "--base-url", kBase, "--content-addressed"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = Publish(args, work.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(test_support::Snapshot(work.path()), before);
  }
}

// A vendor with a minisign key and a site directory; an installation of 1.0 that trusts it.
class ContentAddressedUploadTest : public testing::Test {
 protected:
  void SetUp() override {
    Server().reset();
    fs::create_directories(vendor / "site");
    fs::copy_file(UPDATER_PATH, app / "updater");
  }

  // Publishes `version`, whose files hold `version` in them, and signs its list.
  void Release(const std::string& version, bool contentAddressed) {
    // Each version has its own directory, so publishing 3.0 leaves the source files of 2.0 alone.
    const std::string rel = vendor / ("rel-" + version);
    fs::create_directories(rel);
    for (const char* name : {"a.txt", "b.txt"})
      WriteFile(rel + "/" + name, std::string(name) + " of " + version);
    // No VERSION is given here; the published Config.ini gets it from --version.
    WriteFile(vendor / "cfg.ini", "[UPDATE]\nLISTADDRESS=" + site.Url("list.ini") + "\n[INFO]\n");
    std::vector<std::string> args = {
        "--version", version,        "--base-url",        site.Url(""), "--config",
        "cfg.ini",   "--public-key", key.PublicKeyLine(), "-o",         "site/list.ini"};
    if (contentAddressed) args.push_back("--content-addressed");
    // False for the first release of a case and true for the second, so 3.0 is published with
    // 2.0's list as its --previous.
    if (fs::exists(vendor / "list-before.ini")) {
      args.push_back("--previous");
      args.push_back("list-before.ini");
    }
    args.push_back(rel);
    const auto r = Publish(args, vendor.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Signing has to follow publishing, since the signature covers the bytes of the finished list.
    // It leaves list.ini.minisig beside the list, which the test uploads together with it.
    const auto s =
        test_support::Minisign({"-S", "-s", "vendor.sec", "-m", "site/list.ini"}, vendor.path());
    ASSERT_EQ(s.exitCode, 0) << s.err;
    // A copy is kept outside site/ because the next release overwrites site/list.ini. The copy
    // itself is replaced each time, hence overwrite_existing.
    fs::copy_file(vendor / "site/" + "list.ini", vendor / "list-before.ini",
                  fs::copy_options::overwrite_existing);
    if (!contentAddressed)  // the files go up in the list's own directory, as they are
      for (const char* name : {"Config.ini", "a.txt", "b.txt"})
        fs::copy_file(rel + "/" + name, vendor / "site/" + name,
                      fs::copy_options::overwrite_existing);
  }

  // Puts the installation back to 1.0 between cases. Only the updater, copied once in SetUp,
  // survives; whatever the previous case installed is removed.
  void Install() {
    for (const auto& entry : fs::directory_iterator(app.path()))
      if (entry.path().filename() != "updater") fs::remove_all(entry.path());
    for (const char* name : {"a.txt", "b.txt"}) WriteFile(app / name, "old");
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + site.Url("list.ini") + "\nPUBLICKEY=" +
                                      key.PublicKeyLine() + "\n[INFO]\nVERSION=1.0\n");
  }

  // The version each installed file came from, "old" for none.
  std::vector<std::string> Installed() const {
    std::vector<std::string> from;
    for (const char* name : {"a.txt", "b.txt"}) {
      const std::string text = ReadFile(app / name);
      // The version is the text after the last space: "a.txt of 2.0" gives "2.0". This relies on
      // the wording that Release writes.
      from.push_back(text == "old" ? "old" : text.substr(text.rfind(' ') + 1));
    }
    from.push_back(Value(app / "Config.ini", "INFO", "VERSION"));
    return from;
  }

  test_support::ProgramResult Run() {
    return test_support::RunProgram({app / "updater", "--quiet"}, app.path(),
                                    {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  }

  // Declaration order matters: key and site are initialized from vendor, so it must stay above
  // them.
  TempDir vendor;
  TempDir app;
  MinisignCliKey key{vendor, "vendor"};
  UploadedSite site{vendor / "site", "/myapp/"};
};

// Where the upload of 3.0 stands when an installation of 1.0 runs, with 2.0 served whole.
enum class Uploaded { HalfTheFiles, EveryFile, TheListLast, TheListTooEarly };

struct UploadCase {
  const char* label;
  bool contentAddressed;
  Uploaded uploaded;
  int exitCode;  // 3: updated; 4: a file failed and, asked whether to go on, --quiet said no
  std::vector<std::string> installed;  // a.txt, b.txt, Config.ini's VERSION
};

// Each case publishes and uploads 2.0 whole, publishes 3.0, uploads the part of it that the case
// names, then runs the updater on a fresh 1.0. In both cases that end in 4, Config.ini keeps
// VERSION 1.0, so a broken update is not recorded as done.
TEST_F(ContentAddressedUploadTest, AReleaseBeingUploadedNeverDisturbsTheOneServed) {
  if (!test_support::HaveMinisign()) GTEST_SKIP() << "no minisign";
  const std::vector<UploadCase> cases = {
      {"content-addressed, 3.0's files but b.txt up: 2.0 is taken whole",
       true,
       Uploaded::HalfTheFiles,
       3,
       {"2.0", "2.0", "2.0"}},
      {"content-addressed, every file of 3.0 up, its list not yet: 2.0 is taken whole",
       true,
       Uploaded::EveryFile,
       3,
       {"2.0", "2.0", "2.0"}},
      {"content-addressed, 3.0's list and signature up last: 3.0 is taken",
       true,
       Uploaded::TheListLast,
       3,
       {"3.0", "3.0", "3.0"}},
      {"in place, 3.0's files but b.txt over 2.0's: 2.0's list no longer matches its files",
       false,
       Uploaded::HalfTheFiles,
       4,
       {"old", "old", "1.0"}},
      {"content-addressed, 3.0's list up too early, without b.txt: a.txt of 3.0 beside b.txt of "
       "1.0, the mix that a list uploaded last never leaves",
       true,
       Uploaded::TheListTooEarly,
       4,
       {"3.0", "old", "1.0"}},
  };
  for (const UploadCase& c : cases) {
    SCOPED_TRACE(c.label);
    Server().reset();
    // Without this, content-addressed files of 3.0 from the previous case would already be in
    // `first`, be filtered out below, and leave fewer than the three files expected.
    fs::remove_all(vendor / "site");
    fs::create_directories(vendor / "site");
    fs::remove(vendor / "list-before.ini");
    Release("2.0", c.contentAddressed);
    const std::set<std::string> first = SiteFiles(vendor / "site");
    // 2.0 goes up before 3.0 is published, because the second Release rewrites list.ini, and in
    // place the other files too, in the same directory.
    site.Upload(first);
    Release("3.0", c.contentAddressed);
    std::vector<std::string> files;  // 3.0's files that differ from what is up
    // Content-addressed, site/ now holds the files of both releases, and only paths absent from
    // `first` are new. In place the paths are the same for both, so all are taken. The prefix test
    // keeps back the list and its signature, which go up separately.
    for (const std::string& path : SiteFiles(vendor / "site"))
      if (!path.starts_with("list.ini") && (!first.contains(path) || !c.contentAddressed))
        files.push_back(path);
    ASSERT_EQ(files.size(), 3u);  // Config.ini, a.txt, b.txt: each changed
    // The suffix matches both layouts, "b.txt" and "files/<digest>/b.txt", and leaves Config.ini
    // and a.txt to upload.
    if (c.uploaded == Uploaded::HalfTheFiles || c.uploaded == Uploaded::TheListTooEarly)
      std::erase_if(files, [](const std::string& path) { return path.ends_with("b.txt"); });
    site.Upload(files);
    if (c.uploaded == Uploaded::TheListLast || c.uploaded == Uploaded::TheListTooEarly)
      site.Upload(std::vector<std::string>{"list.ini", "list.ini.minisig"});
    Install();
    const auto r = Run();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(Installed(), c.installed);
  }
}

}  // namespace
