// The real program through a real proxy (tinyproxy on 127.0.0.1): the environment's proxy
// variables as curl reads them, PROXY= in Config.ini over them, https through CONNECT with
// certificates checked end to end, credentials that are used but never written out, and a
// proxy that refuses or is down, which fails like a server that cannot be reached.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/RunProgram.h"
#include "support/ShownTexts.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/TinyProxy.h"
#include "support/TlsFront.h"
#include "support/UpdateList.h"

namespace {

namespace fs = std::filesystem;
using test_support::kNoList;
using test_support::kSuccess;
using test_support::ProgramResult;
using test_support::ReadFile;
using test_support::Response;
using test_support::RunProgram;
using test_support::Server;
using test_support::TempDir;
using test_support::TestCertificates;
using test_support::TinyProxy;
using test_support::TlsFront;
using test_support::UpdateList;
using test_support::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kUser[] = "alice";
constexpr char kPassword[] = "s3cret-Pw";

// Every variable that could send the program through a proxy; each case sets its own.
const std::vector<std::string> kCleanEnvironment = {
    "DISPLAY",     "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "http_proxy", "HTTP_PROXY", "https_proxy",
    "HTTPS_PROXY", "all_proxy",       "ALL_PROXY",       "no_proxy",   "NO_PROXY"};

enum class Via { Open, Guarded, Down };  // the open proxy, the one that wants credentials, none

struct ProxyCase {
  const char* name;
  bool https;
  // Environment settings, and [UPDATE] lines; "{proxy}" stands for the proxy's URL.
  std::vector<std::string> env;
  std::string config;
  Via via;
  int exitCode;
  bool throughProxy;  // the server saw the requests come through the proxy
  std::vector<std::string> errHas;
};

class ProxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    open_ = std::make_unique<TinyProxy>();
    guarded_ = std::make_unique<TinyProxy>(kUser, kPassword);
    certs_ = std::make_unique<TestCertificates>();
    tls_ = std::make_unique<TlsFront>(Server().port(), certs_->serverCert, certs_->serverKey);
  }
  static void TearDownTestSuite() {
    tls_.reset();
    certs_.reset();
    guarded_.reset();
    open_.reset();
  }

  void SetUp() override { fs::copy_file(UPDATER_PATH, app / "updater"); }

  // A newer list with two files at `base`, served by the loopback server.
  void Serve(const std::string& base) {
    Server().reset();
    Server().file("/p/list.ini",
                  UpdateList("2.0").File(base + "/p/a.txt").File(base + "/p/b.txt").Text());
    Server().file("/p/a.txt", std::string(5000, 'a'));
    Server().file("/p/b.txt", "new b");
    WriteFile(app / "a.txt", "old a");
    WriteFile(app / "b.txt", "old b");
    fs::remove(app / "update.log");
  }

  // `text` with "{proxy}" as the proxy's URL and "{port}" as its port.
  static std::string Expand(std::string text, const std::string& proxy) {
    const std::string port = proxy.substr(proxy.rfind(':') + 1);
    for (const auto& [key, value] :
         {std::pair{std::string("{proxy}"), proxy}, std::pair{std::string("{port}"), port}})
      for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.replace(at, key.size(), value);
    return text;
  }

  ProgramResult Run(const ProxyCase& c) {
    std::string base = c.https ? tls_->url("/") : Server().url("/");
    base.pop_back();  // the scheme, host and port
    Serve(base);
    const std::string proxy = c.via == Via::Open      ? open_->url()
                              : c.via == Via::Guarded ? guarded_->url()
                                                      : downProxy_;
    lastProxy_ = proxy;
    std::string config = "[UPDATE]\nLISTADDRESS=" + base + "/p/list.ini\nLOGFILE=update.log\n" +
                         Expand(c.config, proxy);
    if (c.https) config += "CAFILE=" + certs_->caCert + "\n";
    WriteFile(app / "Config.ini", config + "[INFO]\nVERSION=1.0\n");
    std::vector<std::string> env = kCleanEnvironment;
    for (const std::string& e : c.env) env.push_back(Expand(e, proxy));
    return RunProgram({app / "updater", "--quiet"}, app.path(), env);
  }

  TempDir app;
  std::string lastProxy_;  // the proxy the last run was pointed at
  const std::string downProxy_ = "http://127.0.0.1:" + std::to_string(TinyProxy::FreePort());
  static std::unique_ptr<TinyProxy> open_;
  static std::unique_ptr<TinyProxy> guarded_;
  static std::unique_ptr<TestCertificates> certs_;
  static std::unique_ptr<TlsFront> tls_;
};

std::unique_ptr<TinyProxy> ProxyTest::open_;
std::unique_ptr<TinyProxy> ProxyTest::guarded_;
std::unique_ptr<TestCertificates> ProxyTest::certs_;
std::unique_ptr<TlsFront> ProxyTest::tls_;

TEST_F(ProxyTest, RequestsGoWhereTheEnvironmentAndConfigSay) {
  const std::string creds = std::string(kUser) + ":" + kPassword;
  const std::string withCreds = "http://" + creds + "@";
  const ProxyCase cases[] = {
      {"http_proxy", false, {"http_proxy={proxy}"}, "", Via::Open, 3, true, {kSuccess}},
      {"all_proxy", false, {"all_proxy={proxy}"}, "", Via::Open, 3, true, {kSuccess}},
      {"HTTP_PROXY is not read, as in curl",
       false,
       {"HTTP_PROXY={proxy}"},
       "",
       Via::Down,
       3,
       false,
       {kSuccess}},
      {"no_proxy for 127.0.0.1",
       false,
       {"http_proxy={proxy}", "no_proxy=127.0.0.1"},
       "",
       Via::Down,
       3,
       false,
       {kSuccess}},
      {"PROXY=DIRECT over the environment",
       false,
       {"http_proxy={proxy}", "all_proxy={proxy}"},
       "PROXY=DIRECT\n",
       Via::Down,
       3,
       false,
       {kSuccess}},
      {"PROXY= over the environment",
       false,
       {"http_proxy=http://127.0.0.1:9"},
       "PROXY={proxy}\n",
       Via::Open,
       3,
       true,
       {kSuccess}},
      {"PROXY= over no_proxy",
       false,
       {"no_proxy=127.0.0.1"},
       "PROXY={proxy}\n",
       Via::Open,
       3,
       true,
       {kSuccess}},
      {"PROXY= with user and password",
       false,
       {},
       "PROXY=" + withCreds + "127.0.0.1:" + std::to_string(guarded_->port()) + "\n",
       Via::Guarded,
       3,
       true,
       {kSuccess}},
      {"a proxy that wants credentials and gets none",
       false,
       {},
       "PROXY={proxy}\n",
       Via::Guarded,
       1,
       false,
       {kNoList, "proxy answered", "407"}},
      // tinyproxy answers a wrong password with 401, where others answer 407 again.
      {"a wrong password",
       false,
       {},
       "PROXY=http://" + std::string(kUser) + ":wrong" + kPassword +
           "@127.0.0.1:" + std::to_string(guarded_->port()) + "\n",
       Via::Guarded,
       1,
       false,
       {kNoList, "401"}},
      {"a proxy that is down",
       false,
       {},
       "PROXY={proxy}\n",
       Via::Down,
       1,
       false,
       {kNoList, "port {port}"}},
      {"a proxy that is down, from the environment",
       false,
       {"http_proxy={proxy}"},
       "",
       Via::Down,
       1,
       false,
       {kNoList, "port {port}"}},
      {"https through CONNECT", true, {"https_proxy={proxy}"}, "", Via::Open, 3, false, {kSuccess}},
      {"https through CONNECT with user and password",
       true,
       {},
       "PROXY=" + withCreds + "127.0.0.1:" + std::to_string(guarded_->port()) + "\n",
       Via::Guarded,
       3,
       false,
       {kSuccess}},
      {"https: CONNECT refused with 407",
       true,
       {"https_proxy={proxy}"},
       "",
       Via::Guarded,
       1,
       false,
       {kNoList, "proxy answered 407"}},
  };
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int handshakes = tls_->handshakes();
    const std::string openLog = open_->Log(), guardedLog = guarded_->Log();
    const ProgramResult r = Run(c);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    std::vector<std::string> errHas;
    for (const std::string& text : c.errHas) errHas.push_back(Expand(text, lastProxy_));
    for (const std::string& text : errHas) EXPECT_THAT(r.err, HasSubstr(text));
    const std::string log = ReadFile(app / "update.log");
    if (c.exitCode == 3) {
      EXPECT_TRUE(ReadFile(app / "a.txt") == std::string(5000, 'a'));
      EXPECT_EQ(ReadFile(app / "b.txt"), "new b");
    } else {
      EXPECT_EQ(ReadFile(app / "a.txt"), "old a");
      // The reason on stderr is in the log too.
      for (const std::string& text : errHas)
        if (text != kNoList) {
          EXPECT_THAT(log, HasSubstr(text)) << log;
        }
    }
    // tinyproxy names itself in a Via header on each request it relays; the credentials for
    // the proxy never reach the server.
    for (const auto& request : Server().requests()) {
      EXPECT_EQ(request.header("Via").find("tinyproxy") != std::string::npos, c.throughProxy)
          << request.raw;
      EXPECT_EQ(request.header("Proxy-Authorization"), "") << request.raw;
    }
    if (c.https && c.exitCode == 3) {
      // The tunnel came through the proxy, and the certificate was checked at its far end.
      const std::string& before = c.via == Via::Open ? openLog : guardedLog;
      const std::string after = c.via == Via::Open ? open_->Log() : guarded_->Log();
      EXPECT_THAT(after.substr(before.size()), HasSubstr("CONNECT 127.0.0.1:"));
      EXPECT_GT(tls_->handshakes(), handshakes);
    }
    // Credentials are used, and shown nowhere.
    for (const std::string& secret : {std::string(kPassword), creds}) {
      EXPECT_THAT(r.err, Not(HasSubstr(secret)));
      EXPECT_THAT(log, Not(HasSubstr(secret)));
      EXPECT_THAT(r.out, Not(HasSubstr(secret)));
    }
  }
}

// The installation's own settings in Updater.ini outlive every release that lists Config.ini:
// the vendor's new Config.ini holds no proxy and no log, and the runs after it still go through
// the administrator's proxy and write the administrator's log.
TEST_F(ProxyTest, UpdaterIniKeepsTheProxyAndTheLogThroughReleasesThatReplaceConfigIni) {
  Server().reset();
  const std::string base = Server().url("/p/");
  const auto vendorConfig = [&](const std::string& version) {
    return "[UPDATE]\nLISTADDRESS=" + base + "list.ini\n[INFO]\nVERSION=" + version + "\n";
  };
  WriteFile(app / "Config.ini", vendorConfig("1.0"));
  WriteFile(app / "Updater.ini", "[UPDATE]\nPROXY=" + open_->url() + "\nLOGFILE=admin.log\n");
  for (const std::string version : {"2.0", "3.0"}) {
    SCOPED_TRACE(version);
    Server().reset();
    Server().file("/p/list.ini", UpdateList(version)
                                     .File(base + "a.txt", version)
                                     .File(base + "Config.ini", version)
                                     .Text());
    Server().file("/p/a.txt", "a " + version);
    Server().file("/p/Config.ini", vendorConfig(version));
    const ProgramResult r = RunProgram({app / "updater", "--quiet"}, app.path(), kCleanEnvironment);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(ReadFile(app / "a.txt"), "a " + version);
    EXPECT_EQ(ReadFile(app / "Config.ini"), vendorConfig(version));
    EXPECT_EQ(Server().requests().size(), 6u);  // the list, then a HEAD and a GET per file
    for (const auto& request : Server().requests())
      EXPECT_NE(request.header("Via").find("tinyproxy"), std::string::npos) << request.raw;
  }
  const std::string log = ReadFile(app / "admin.log");
  EXPECT_NE(log.find("run started"), log.rfind("run started")) << log;  // both runs
  EXPECT_NE(log.find("proxy " + open_->url()), std::string::npos) << log;
}

}  // namespace
