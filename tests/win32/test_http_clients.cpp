// The engine's HTTP client on WinHTTP, under Wine, against the loopback server: the events on
// the caller's thread, a disconnect from inside them, responses as the run reads them, and
// cookies shared within a group only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/HideCredentials.h"
#include "platform/win32/http/WinHttpClients.h"
#include "platform/win32/system/Utf16.h"
#include "support/Files.h"
#include "support/FreePort.h"
#include "support/StringStream.h"

namespace {

using test_support::StringStream;

std::string Url(const std::string& path) {
  const auto port = win32_test::ReadWholeFile(Utf8ToUtf16(LOOPBACK_PORT_FILE));
  if (!port || port->empty()) throw std::runtime_error("the loopback server has not started");
  return "http://127.0.0.1:" + *port + path;
}

std::string Payload(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

TEST(WinHttpClients, GetFillsTheResponseAndFiresEventsOnTheCallersThread) {
  TWinHttpClients clients;
  auto client = clients.NewClient();
  const std::thread::id caller = std::this_thread::get_id();
  int64_t begun = -1;
  std::vector<int64_t> counts;
  bool elsewhere = false;
  client->OnWorkBegin = [&](TWorkMode, int64_t total) {
    begun = total;
    elsewhere |= std::this_thread::get_id() != caller;
  };
  client->OnWork = [&](TWorkMode, int64_t count) {
    counts.push_back(count);
    elsewhere |= std::this_thread::get_id() != caller;
  };
  StringStream body;
  client->Get(Url("/file?300000"), body);
  EXPECT_EQ(body.text, Payload(300000));
  EXPECT_EQ(client->Response.ResponseCode, 200);
  EXPECT_EQ(client->Response.ResponseText, "HTTP/1.1 200 OK");
  EXPECT_EQ(client->Response.ContentLength, 300000);
  EXPECT_EQ(begun, 300000);
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back(), 300000);
  EXPECT_FALSE(elsewhere) << "an event was fired on a worker thread";
}

struct TRefusal {
  const char* name;
  const char* path;
  const char* words;  // in the error's text
};

class Refused : public ::testing::TestWithParam<TRefusal> {};

TEST_P(Refused, ThrowsWithTheStatusAndNothingReachesTheStream) {
  TWinHttpClients clients;
  auto client = clients.NewClient();
  StringStream body;
  try {
    client->Get(Url(GetParam().path), body);
    FAIL() << "no error for " << GetParam().path;
  } catch (const EHttpError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().words), std::string::npos) << e.what();
  }
  EXPECT_EQ(body.text, "");
  EXPECT_THROW(client->Head(Url(GetParam().path)), EHttpError);
}

INSTANTIATE_TEST_SUITE_P(Statuses, Refused,
                         ::testing::Values(TRefusal{"NotFound", "/missing",
                                                    "HTTP/1.1 404 Not Found"},
                                           TRefusal{"RedirectNotAsked", "/redirect", "302"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WinHttpClients, RedirectIsFollowedOnlyWhenAskedAndReported) {
  TWinHttpClients clients;
  auto client = clients.NewClient();
  client->HandleRedirects = true;
  std::vector<std::string> hops;
  client->OnRedirect = [&](const std::string& hop) { hops.push_back(hop); };
  StringStream body;
  client->Get(Url("/redirect"), body);
  EXPECT_EQ(body.text, Payload(10));
  ASSERT_EQ(hops.size(), 1u);
  EXPECT_NE(hops[0].find("/file?10"), std::string::npos) << hops[0];
}

TEST(WinHttpClients, SilentServerStillGetsWorkEventsAndDisconnectEndsItAtOnce) {
  TWinHttpClients clients;
  auto client = clients.NewClient();
  std::vector<ULONGLONG> ticks;
  ULONGLONG disconnectedAt = 0;
  client->OnWork = [&](TWorkMode, int64_t) {
    ticks.push_back(GetTickCount64());
    if (ticks.size() == 4) {
      disconnectedAt = GetTickCount64();
      client->Disconnect();
    }
  };
  StringStream body;
  const ULONGLONG start = GetTickCount64();
  EXPECT_THROW(client->Get(Url("/silent"), body), EHttpError);  // no response accepted
  const ULONGLONG end = GetTickCount64();
  // The bounds tell events during the silence, and an end at once, from the server's 20 s of
  // silence, with room for a loaded machine; the events' pace itself is bench/'s to measure.
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_LT(ticks[0] - start, 3000u);
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_LT(ticks[i] - ticks[i - 1], 3000u);
  EXPECT_LT(end - disconnectedAt, 3000u);
}

TEST(WinHttpClients, DisconnectDuringABodyKeepsWhatArrived) {
  TWinHttpClients clients;
  auto client = clients.NewClient();
  client->OnWork = [&](TWorkMode, int64_t count) {
    if (count > 0) client->Disconnect();
  };
  StringStream body;
  const ULONGLONG start = GetTickCount64();
  client->Get(Url("/stall"), body);  // 1000 bytes, then silence
  EXPECT_LT(GetTickCount64() - start, 2000u);
  EXPECT_EQ(body.text, Payload(1000));
  EXPECT_EQ(client->Response.ContentLength, 1000000);
}

TEST(WinHttpClients, InterruptFromAnotherThreadEndsTheRequestAndEveryLaterOne) {
  TWinHttpClients clients;
  auto client = clients.NewClient();
  StringStream body;
  std::thread stopper([&] {
    Sleep(300);
    client->Interrupt();
  });
  const ULONGLONG start = GetTickCount64();
  EXPECT_THROW(client->Get(Url("/silent"), body), EHttpError);
  stopper.join();
  EXPECT_LT(GetTickCount64() - start, 1500u);
  EXPECT_THROW(client->Head(Url("/file?1")), EHttpError);
}

TEST(WinHttpClients, ReadTimeoutEndsAStalledBody) {
  TWinHttpClients clients;
  auto client = clients.NewClient();
  client->ReadTimeout = 1000;
  StringStream body;
  const ULONGLONG start = GetTickCount64();
  EXPECT_THROW(client->Get(Url("/stall"), body), EHttpError);
  EXPECT_LT(GetTickCount64() - start, 5000u);
}

TEST(WinHttpClients, AProxyGivenByUrlCarriesTheRequest) {
  TWinHttpClients clients;
  auto client = clients.NewClient();
  client->Proxy = {THttpProxy::TKind::Url, Url("")};  // the loopback server answers as one
  StringStream body;
  client->Get("http://updates.example.invalid/list.ini", body);
  // WinHTTP names the port in the request line it sends a proxy.
  EXPECT_TRUE(body.text == "proxied http://updates.example.invalid/list.ini" ||
              body.text == "proxied http://updates.example.invalid:80/list.ini")
      << body.text;

  auto direct = clients.NewClient();
  direct->Proxy = {THttpProxy::TKind::Direct, {}};
  StringStream straight;
  direct->Get(Url("/file?5"), straight);
  EXPECT_EQ(straight.text, Payload(5));
}

TEST(WinHttpClients, CredentialsInTheAddressesReachTheServerAndTheProxyThatAskForThem) {
  const std::string port = Url("").substr(std::string("http://127.0.0.1:").size());
  TWinHttpClients clients;
  auto server = clients.NewClient();
  StringStream authorized;
  server->Get("http://alice:s3cret%20p%40ss%3Aw%25rd@127.0.0.1:" + port + "/auth", authorized);
  EXPECT_EQ(authorized.text, "authorized");

  auto proxied = clients.NewClient();
  proxied->Proxy = {THttpProxy::TKind::Url, "http://bob:pr0xy%20pw@127.0.0.1:" + port};
  StringStream body;
  proxied->Get("http://guarded.example.invalid/list.ini", body);
  EXPECT_TRUE(body.text.starts_with("proxied http://guarded.example.invalid")) << body.text;
  proxied->Head("http://guarded.example.invalid/list.ini");
  EXPECT_EQ(proxied->Response.ResponseCode, 200);
}

// A failure says which request failed once, through which proxy, in words, and shows no
// credential of either address.
TEST(WinHttpClients, AFailureSaysTheRequestOnceAndHidesTheCredentials) {
  const std::string port = Url("").substr(std::string("http://127.0.0.1:").size());
  const std::string down = "127.0.0.1:" + std::to_string(win32_test::FreePort());
  const struct {
    const char* what;
    std::string proxy;  // empty: straight to the server
    std::string url;
    std::vector<std::string> has;
  } cases[] = {
      {"a proxy that is down",
       "http://bob:pr0xy%20pw@" + down,
       "http://guarded.example.invalid/list.ini",
       {"through the proxy " + down + ": "}},
      {"a proxy that wants other credentials",
       "http://bob:wrong@127.0.0.1:" + port,
       "http://guarded.example.invalid/list.ini",
       {"proxy answered", "407"}},
      {"a server that wants other credentials",
       "",
       "http://alice:wrong@127.0.0.1:" + port + "/auth",
       {"HTTP/1.1 401"}},
      {"a server that is down", "", "http://alice:wrong@" + down + "/a.txt", {"(12029)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TWinHttpClients clients;
    auto client = clients.NewClient();
    if (!c.proxy.empty()) client->Proxy = {THttpProxy::TKind::Url, c.proxy};
    try {
      client->Head(c.url);
      ADD_FAILURE() << "no error";
    } catch (const EHttpError& e) {
      const std::string text = e.what();
      const std::string request = "HEAD " + HideCredentials(c.url);
      EXPECT_TRUE(text.starts_with(request + ": ")) << text;
      EXPECT_EQ(text.find(request, 1), std::string::npos) << text;
      for (const std::string& words : c.has) EXPECT_NE(text.find(words), std::string::npos) << text;
      EXPECT_EQ(text.find("system error"), std::string::npos) << text;
      for (const char* secret : {"pr0xy", "wrong", "s3cret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
  }
}

// http_proxy as Wine's WinHTTP reads it, from the C runtime's environment, for one test.
class TScopedHttpProxy {
 public:
  explicit TScopedHttpProxy(const std::string& url) { _putenv(("http_proxy=" + url).c_str()); }
  ~TScopedHttpProxy() { _putenv("http_proxy="); }
  TScopedHttpProxy(const TScopedHttpProxy&) = delete;
  TScopedHttpProxy& operator=(const TScopedHttpProxy&) = delete;
};

TEST(WinHttpClients, TheEnvironmentsProxyServesEnvironmentClientsAndNoDirectOne) {
  const TScopedHttpProxy proxy(Url(""));
  TWinHttpClients clients;
  auto client = clients.NewClient();
  client->Proxy = {THttpProxy::TKind::Environment, {}};
  StringStream body;
  client->Get("http://updates.example.invalid/list.ini", body);
  EXPECT_EQ(body.text.rfind("proxied http://updates.example.invalid", 0), 0u) << body.text;

  auto direct = clients.NewClient();
  direct->Proxy = {THttpProxy::TKind::Direct, {}};
  StringStream straight;
  EXPECT_THROW(direct->Get("http://updates.example.invalid/list.ini", straight), EHttpError);
  EXPECT_EQ(straight.text, "");
}

std::string CookieSeen(THttpClient& client) {
  StringStream body;
  client.Get(Url("/echo-cookie"), body);
  return body.text;
}

TEST(WinHttpClients, CookiesAreSharedWithinAGroupOnly) {
  TWinHttpClients clients;
  auto group = clients.NewCookieGroup();
  auto first = group();
  auto second = group();
  auto alone = clients.NewClient();
  auto otherGroup = clients.NewCookieGroup()();
  StringStream ignored;
  first->Get(Url("/set-cookie?g1"), ignored);
  EXPECT_EQ(CookieSeen(*second), "session=g1");
  EXPECT_EQ(CookieSeen(*alone), "");
  EXPECT_EQ(CookieSeen(*otherGroup), "");
}

}  // namespace
