// A vendor whose key leaked recovers every installation without shipping a new updater: a root
// version moves list signing to two new keys held apart, signed by the old key and by both new
// ones; installations follow it, forget the future that the stolen key had dated a list in, and
// take no list of the old key from then on. The real minisign, updater-publish and updater.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "core/ListDate.h"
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
using test_support::ProgramResult;
using test_support::Publish;
using test_support::ReadFile;
using test_support::Server;
using test_support::SiteFiles;
using test_support::TempDir;
using test_support::UploadedSite;
using test_support::WriteFile;

constexpr int kUpdated = 3;
constexpr int kFailed = 1;

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class RootRecoveryTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HaveMinisign()) GTEST_SKIP() << "no minisign";
    Server().reset();
    fs::create_directories(vendor / "site");
    fs::copy_file(UPDATER_PATH, app / "updater");
    WriteFile(app / "a.txt", "a of 1.0");
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + site.Url("list.ini") + "\nPUBLICKEY=" +
                                      k1.PublicKeyLine() + "\n[INFO]\nVERSION=1.0\n");
  }

  void MustRun(const std::vector<std::string>& args, bool publish = true) {
    const ProgramResult r =
        publish ? Publish(args, vendor.path()) : test_support::Minisign(args, vendor.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  // `file` (below the vendor's directory) signed apart by each of `holders` and gathered.
  void SignApart(const std::string& file, const std::vector<std::string>& holders) {
    std::vector<std::string> gather = {"--gather-signatures", file, file + ".minisig"};
    for (const std::string& holder : holders) {
      const std::string sig = holder + "-" + fs::path(file).filename().string() + ".minisig";
      MustRun({"-S", "-s", holder + ".sec", "-m", file, "-x", sig}, false);
      gather.insert(gather.end(), {sig, "--key", holder + ".pub"});
    }
    MustRun(gather);
  }
  // A release of a.txt only, published by the vendor's tool, content-addressed.
  void Release(const std::string& version) {
    const std::string rel = vendor / ("rel-" + version);
    fs::create_directories(rel);
    WriteFile(rel + "/a.txt", "a of " + version);
    MustRun({"--version", version, "--base-url", site.Url(""), "--content-addressed", "--expires",
             "30", "-o", "site/list.ini", rel});
  }
  // A list the thief writes by hand: a.txt of its own, dated `published`, signed by K1 alone.
  void ForgedList(const std::string& version, std::int64_t published) {
    Server().file("/evil/a.txt", "a of the thief");
    WriteFile(vendor / "site/list.ini",
              "[INFO]\nVERSION=" + version + "\nPUBLISHED=" + FormatListDate(published) +
                  "\n[UPDATEFILE]\nFILE1=" + Server().url("/evil/a.txt") + "\nVERSION1=" + version +
                  "\nSIZE1=14\nSHA2561=" + test_support::Sha256Hex("a of the thief") + "\n");
    fs::remove(vendor / "site/list.ini.minisig");
    MustRun({"-S", "-s", "k1.sec", "-m", "site/list.ini"}, false);
  }
  ProgramResult Run() {
    return test_support::RunProgram({app / "updater", "--quiet"}, app.path(),
                                    {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  }

  TempDir vendor;
  TempDir app;
  MinisignCliKey k1{vendor, "k1"};  // version 0: PUBLICKEY, and the key that leaks
  MinisignCliKey k2{vendor, "k2"};
  MinisignCliKey k3{vendor, "k3"};
  UploadedSite site{vendor / "site", "/myapp/"};
};

TEST_F(RootRecoveryTest, AVendorWhoseKeyLeakedRecoversEveryInstallation) {
  // The thief's list, dated twelve hours ahead: taken, and it raises the state.
  ForgedList("6.6", Now() + 12 * 3600);
  site.Upload(std::vector<std::string>{"list.ini", "list.ini.minisig"});
  ProgramResult r = Run();
  ASSERT_EQ(r.exitCode, kUpdated) << r.err;
  EXPECT_EQ(ReadFile(app / "a.txt"), "a of the thief");

  // The vendor's next list, signed by K1 as before, is refused as older than the forged one.
  Release("2.0");
  MustRun({"-S", "-s", "k1.sec", "-m", "site/list.ini"}, false);
  site.Upload(SiteFiles(vendor / "site"));
  r = Run();
  EXPECT_EQ(r.exitCode, kFailed) << r.err;
  EXPECT_EQ(ReadFile(app / "a.txt"), "a of the thief");

  // Root version 1: K2 and K3, both needed; signed by K1 and by both of its own keys.
  MustRun({"--root-next", "site/root", "--key", "k2.pub", "--key", "k3.pub", "--threshold", "2",
           "--expires", "365"});
  SignApart("site/root/1.ini", {"k1", "k2", "k3"});
  // The list signed by K2 alone is not enough, by K2 and K3 it is taken; the forged date is
  // forgotten with the key that raised it.
  Release("2.1");
  const struct {
    const char* label;
    std::vector<std::string> holders;
    int exitCode;
    const char* installed;
  } cases[] = {
      {"signed by K2 alone: one short of the threshold", {"k2"}, kFailed, "a of the thief"},
      {"signed by K2 and K3", {"k2", "k3"}, kUpdated, "a of 2.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SignApart("site/list.ini", c.holders);
    site.Upload(SiteFiles(vendor / "site"));  // root/ and files/ are there before the list
    r = Run();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(ReadFile(app / "a.txt"), c.installed);
  }

  // K1 alone no longer signs anything the installation takes, whatever its date.
  ForgedList("6.7", Now());
  site.Upload(std::vector<std::string>{"list.ini", "list.ini.minisig"});
  r = Run();
  EXPECT_EQ(r.exitCode, kFailed) << r.err;
  EXPECT_NE(r.err.find("下载列表签名无效,升级失败"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(app / "a.txt"), "a of 2.1");
}

}  // namespace
