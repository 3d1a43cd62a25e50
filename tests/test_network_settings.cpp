// What Updater.ini and Config.ini say about the network and the installation, and how
// credentials are kept out of every text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/HideCredentials.h"
#include "engine/NetworkSettings.h"
#include "engine/RunLog.h"
#include "platform/curl/CurlHttpClient.h"
#include "support/TempDir.h"
#include "support/TestPlatform.h"
#include "trust/UpdateTrust.h"

using test_support::TempDir;
using test_support::WriteFile;

namespace {

using TKind = THttpProxy::TKind;

TEST(NetworkSettingsTest, KeysAreReadWithTheirDefaults) {
  const struct {
    const char* lines;
    TKind kind;
    const char* url;
    int stallSeconds;
    int64_t maxRate;
  } cases[] = {
      {"", TKind::Environment, "", 60, 0},
      {"PROXY=DIRECT\n", TKind::Direct, "", 60, 0},
      {"proxy = direct\n", TKind::Direct, "", 60, 0},
      {"PROXY=http://p:3128\n", TKind::Url, "http://p:3128", 60, 0},
      {"PROXY=\"socks5h://u:pw@p:1080\"\n", TKind::Url, "socks5h://u:pw@p:1080", 60, 0},
      {"PROXY=\n", TKind::Environment, "", 60, 0},
      {"STALLSECONDS=5\n", TKind::Environment, "", 5, 0},
      {"STALLSECONDS=0\n", TKind::Environment, "", 0, 0},
      {"STALLSECONDS=-5\n", TKind::Environment, "", 60, 0},
      {"STALLSECONDS=ten\n", TKind::Environment, "", 60, 0},
      {"STALLSECONDS=999999999999\n", TKind::Environment, "", 60, 0},
      {"MAXRATE=200\n", TKind::Environment, "", 60, 200000},
      {"MAXRATE=0\n", TKind::Environment, "", 60, 0},
      {"MAXRATE=1.5\n", TKind::Environment, "", 60, 0},
  };
  const TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteFile(dir / "Config.ini", std::string("[UPDATE]\n") + c.lines + "[INFO]\nVERSION=1\n");
    const TNetworkSettings s = ReadNetworkSettings(test_support::TestIni(), dir / "Config.ini");
    EXPECT_EQ(s.proxy.kind, c.kind);
    EXPECT_EQ(s.proxy.url, c.url);
    EXPECT_EQ(s.stallSeconds, c.stallSeconds);
    EXPECT_EQ(s.maxRate, c.maxRate);
  }
}

// Bytes, raised past the default or lowered; 0 leaves only the room on the disk.
TEST(NetworkSettingsTest, MaxFileSizeSetsTheCapOfADownloadNoHashBinds) {
  const struct {
    const char* lines;
    int64_t maxFileSize;
  } cases[] = {
      {"", kDefaultMaxFileSize},
      {"MAXFILESIZE=1000\n", 1000},
      {"MAXFILESIZE=10000000000\n", 10000000000},
      {"MAXFILESIZE=0\n", 0},
      {"MAXFILESIZE=-1\n", kDefaultMaxFileSize},
      {"MAXFILESIZE=1e9\n", kDefaultMaxFileSize},
      {"MAXFILESIZE=99999999999999999999\n", kDefaultMaxFileSize},
  };
  const TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteFile(dir / "Config.ini", std::string("[UPDATE]\n") + c.lines + "[INFO]\nVERSION=1\n");
    EXPECT_EQ(ReadNetworkSettings(test_support::TestIni(), dir / "Config.ini").maxFileSize,
              c.maxFileSize);
  }
}

// The installation's settings live in Updater.ini, which no release replaces; Config.ini still
// holds them for installations that keep them there. The vendor's keys stay in Config.ini.
TEST(InstallationSettingsTest, UpdaterIniWinsKeyByKeyAndTheVendorsKeysStayInConfigIni) {
  const std::string all =
      "PROXY=http://c:1\nLOGFILE=c.log\nSTALLSECONDS=5\nMAXRATE=10\n"
      "CAFILE=c.pem\nPUBLICKEY=RWconfig\nPRODUCT=A\n";
  const struct {
    const char* what;
    std::string config;                   // [UPDATE] lines of Config.ini
    std::optional<std::string> settings;  // Updater.ini; none when absent
    TKind kind;
    const char* proxy;
    int stallSeconds;
    int64_t maxRate;
    const char* logFile;  // relative to the directory; "" for none
    const char* caFile;   // the same
    const char* publicKey;
    const char* product;
  } cases[] = {
      {"Config.ini alone, as before", all, std::nullopt, TKind::Url, "http://c:1", 5, 10000,
       "c.log", "c.pem", "RWconfig", "A"},
      {"Updater.ini over Config.ini", all,
       "[UPDATE]\nPROXY=http://u:2\nLOGFILE=u.log\nSTALLSECONDS=7\nMAXRATE=20\nCAFILE=u.pem\n",
       TKind::Url, "http://u:2", 7, 20000, "u.log", "u.pem", "RWconfig", "A"},
      {"Updater.ini alone, after a release replaced Config.ini", "",
       "[UPDATE]\nPROXY=DIRECT\nLOGFILE=u.log\nSTALLSECONDS=0\nMAXRATE=1\nCAFILE=u.pem\n",
       TKind::Direct, "", 0, 1000, "u.log", "u.pem", "", ""},
      {"what Updater.ini leaves out comes from Config.ini", all, "[UPDATE]\nMAXRATE=20\n",
       TKind::Url, "http://c:1", 5, 20000, "c.log", "c.pem", "RWconfig", "A"},
      {"an empty key clears Config.ini's", all, "[UPDATE]\nPROXY=\nLOGFILE=\nCAFILE=\n",
       TKind::Environment, "", 5, 10000, "", "", "RWconfig", "A"},
      {"a malformed number gives the default", all, "[UPDATE]\nSTALLSECONDS=ten\n", TKind::Url,
       "http://c:1", 60, 10000, "c.log", "c.pem", "RWconfig", "A"},
      {"the vendor's keys are not read from it", all,
       "[UPDATE]\nPUBLICKEY=RWsettings\nPRODUCT=B\nLISTADDRESS=http://elsewhere/list.ini\n",
       TKind::Url, "http://c:1", 5, 10000, "c.log", "c.pem", "RWconfig", "A"},
      {"names in any case, a BOM and CRLF", "",
       "\xEF\xBB\xBF[update]\r\nproxy = http://u:3\r\nLogFile=u.log\r\n", TKind::Url, "http://u:3",
       60, 0, "u.log", "", "", ""},
      {"only its [UPDATE] counts", all, "[INFO]\nPROXY=http://u:4\nMAXRATE=99\n", TKind::Url,
       "http://c:1", 5, 10000, "c.log", "c.pem", "RWconfig", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    const std::string config = dir / "Config.ini";
    const std::string app = dir.path() + "/";
    WriteFile(config,
              "[UPDATE]\nLISTADDRESS=http://h/list.ini\n" + c.config + "[INFO]\nVERSION=1\n");
    if (c.settings) WriteFile(dir / "Updater.ini", *c.settings);
    const TNetworkSettings s = ReadNetworkSettings(test_support::TestIni(), config);
    EXPECT_EQ(s.proxy.kind, c.kind);
    EXPECT_EQ(s.proxy.url, c.proxy);
    EXPECT_EQ(s.stallSeconds, c.stallSeconds);
    EXPECT_EQ(s.maxRate, c.maxRate);
    const auto inDir = [&](const std::string& name) { return name.empty() ? name : app + name; };
    EXPECT_EQ(LogFilePath(test_support::TestIni(), config, app), inDir(c.logFile));
    const TUpdateTrust trust = ReadUpdateTrust(test_support::TestIni(), config, app);
    EXPECT_EQ(trust.caFile, inDir(c.caFile));
    EXPECT_EQ(trust.publicKey, c.publicKey);
    EXPECT_EQ(trust.product, c.product);
  }
}

TEST(NetworkSettingsTest, OnlyAnUnattendedRunGivesUpOnASilentServer) {
  TNetworkSettings s;
  s.stallSeconds = 7;
  s.maxRate = 1000;
  TCurlHttpClient client;
  ApplyNetworkSettings(s, false, client);
  EXPECT_EQ(client.ReadTimeout, 0);
  EXPECT_EQ(client.MaxRecvSpeed, 1000);
  EXPECT_EQ(client.Proxy.kind, TKind::Environment);
  ApplyNetworkSettings(s, true, client);
  EXPECT_EQ(client.ReadTimeout, 7000);
}

TEST(HideCredentialsTest, CredentialsNeverShow) {
  const std::vector<std::string> secrets = UrlSecrets("http://al%69ce:p%40ss@proxy:3128");
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"GET http://u:pw@host/x: 404", "GET http://***@host/x: 404"},
      {"proxy socks5h://u:pw@p:1080 and https://a:b@c/d",
       "proxy socks5h://***@p:1080 and https://***@c/d"},
      {"no credentials: http://host/a@b", "no credentials: http://host/a@b"},
      {"the password alone: p%40ss, or p@ss", "the password alone: ***, or ***"},
      {"decoded: alice:p@ss!", "decoded: ***!"},
      {"http://al%69ce:p%40ss@proxy:3128", "http://***@proxy:3128"},
  };
  for (const auto& c : cases) EXPECT_EQ(HideCredentials(c.text, secrets), c.shown) << c.text;
}

}  // namespace
