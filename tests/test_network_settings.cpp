// What Config.ini says about the network, and how credentials are kept out of every text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/HideCredentials.h"
#include "engine/NetworkSettings.h"
#include "platform/curl/Http.h"
#include "support/TempDir.h"

using test_support::TempDir;
using test_support::WriteFile;

namespace {

using TKind = TIdHTTPProxy::TKind;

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
    const TNetworkSettings s = ReadNetworkSettings(dir / "Config.ini");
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
    EXPECT_EQ(ReadNetworkSettings(dir / "Config.ini").maxFileSize, c.maxFileSize);
  }
}

TEST(NetworkSettingsTest, OnlyAnUnattendedRunGivesUpOnASilentServer) {
  TNetworkSettings s;
  s.stallSeconds = 7;
  s.maxRate = 1000;
  TIdHTTP client;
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
