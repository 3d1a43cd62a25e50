// HEAD and GET on WinHTTP under Wine, against the loopback server that CTest starts.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/http/WinHttpRequests.h"
#include "platform/win32/system/Utf16.h"
#include "support/Files.h"
#include "support/FreePort.h"

namespace {

using namespace std::chrono_literals;
using win32::THttpOutcome;
using win32::THttpResult;
using win32::THttpSettings;
using win32::TWinHttpRequests;

// Sends requests through TWinHttpRequests to a server whose reply depends on the path, and checks
// the outcome, status, body and error text. The server's ports are read from files each time an
// address is built, and a missing or empty file throws before any request is made. Most tests go
// through Fetch, which gathers the body and the progress calls beside the result. Completed means
// that an HTTP reply came, whatever its status, so a 404 or 407 completes too; errors of
// connection, trust or address, a stall and a receiver that stops count as Failed, and a cancel
// has an outcome of its own.
std::string Port() {
  const auto port = win32_test::ReadWholeFile(Utf8ToUtf16(LOOPBACK_PORT_FILE));
  if (!port || port->empty()) throw std::runtime_error("the loopback server has not started");
  return *port;
}

std::string Url(const std::string& path) {
  return "http://127.0.0.1:" + Port() + path;
}

// The same server behind TLS, under the name its certificate holds.
std::string SecureUrl(const std::string& path) {
  const auto port = win32_test::ReadWholeFile(Utf8ToUtf16(LOOPBACK_TLS_PORT_FILE));
  if (!port || port->empty()) throw std::runtime_error("the https server has not started");
  return "https://localhost:" + *port + path;
}

// The fixture's path as Win32 writes it, as a CAFILE would be given.
std::string TlsFixture(const std::string& name) {
  // The macro is a string literal, so it joins "/" at compile time, and the loop then turns that
  // slash round with the others.
  std::string path = TLS_FIXTURES_DIR "/" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Byte i is i % 251, the pattern that the server's /file bodies must follow. As 251 is no divisor
// of the usual block sizes, a lost or doubled block shows: after a lost 4096 bytes the rest is off
// by 4096 % 251 = 80.
std::string Payload(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

struct TFetched {
  THttpResult result;
  std::string body;
  // The bytes received so far, then the total, one pair for each progress call.
  std::vector<std::pair<unsigned long long, long long>> progress;
};

// The callbacks write into the local f, which works because Get calls them before it returns. When
// the transfer fails, body keeps whatever had arrived by then.
TFetched Fetch(TWinHttpRequests& client, const std::string& url) {
  TFetched f;
  f.result = client.Get(
      url,
      [&](std::string_view block) {
        f.body.append(block);
        return true;
      },
      [&](unsigned long long received, long long total) {
        f.progress.push_back({received, total});
      });
  return f;
}

TEST(WinHttp, HeadGivesTheStatusAndTheLength) {
  const struct {
    const char* path;
    unsigned status;
    const char* statusLine;
    // The length that the header announces, not bytes received: a HEAD for /file?1234 reports 1234
    // while received stays 0.
    long long length;
    const char* location;
  } cases[] = {
      {"/file?1234", 200, "HTTP/1.1 200 OK", 1234, ""},
      {"/missing", 404, "HTTP/1.1 404 Not Found", 8, ""},
      {"/redirect", 302, "HTTP/1.1 302 Found", 0, "/file?10"},
  };
  TWinHttpRequests client(THttpSettings{});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const THttpResult r = client.Head(Url(c.path));
    ASSERT_EQ(r.outcome, THttpOutcome::Completed) << r.error;
    EXPECT_EQ(r.response.status, c.status);
    EXPECT_EQ(r.response.statusLine, c.statusLine);
    EXPECT_EQ(r.response.contentLength, c.length);
    // With default settings the redirect is not followed, and its target comes back as the
    // relative reference.
    EXPECT_EQ(r.response.location, c.location);
    EXPECT_EQ(r.received, 0u);
  }
}

TEST(WinHttp, GetHandsOverOnlyA2xxBodyWithItsProgress) {
  TWinHttpRequests client(THttpSettings{});
  const TFetched whole = Fetch(client, Url("/file?300000"));
  ASSERT_EQ(whole.result.outcome, THttpOutcome::Completed) << whole.result.error;
  EXPECT_EQ(whole.body, Payload(300000));
  EXPECT_EQ(whole.result.received, 300000u);
  ASSERT_FALSE(whole.progress.empty());
  EXPECT_EQ(whole.progress.back(), (std::pair<unsigned long long, long long>{300000, 300000}));
  // The count must grow from call to call, so a progress call that repeats the last count fails
  // here.
  for (std::size_t i = 1; i < whole.progress.size(); ++i)
    EXPECT_LT(whole.progress[i - 1].first, whole.progress[i].first);

  // The 404 does have a body, 8 bytes by the HEAD test above, but neither the receiver nor the
  // progress callback may see it.
  const TFetched missing = Fetch(client, Url("/missing"));
  ASSERT_EQ(missing.result.outcome, THttpOutcome::Completed) << missing.result.error;
  EXPECT_EQ(missing.result.response.status, 404u);
  EXPECT_EQ(missing.body, "");
  EXPECT_TRUE(missing.progress.empty());
}

TEST(WinHttp, FollowsRedirectsOnlyWhenAsked) {
  for (const bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "followed" : "refused");
    TWinHttpRequests client({.followRedirects = follow});
    const TFetched f = Fetch(client, Url("/redirect"));
    ASSERT_EQ(f.result.outcome, THttpOutcome::Completed) << f.result.error;
    // Followed, the request ends at /file?10 and its ten bytes; otherwise the 302 itself is the
    // completed reply, with no body handed over.
    EXPECT_EQ(f.result.response.status, follow ? 200u : 302u);
    EXPECT_EQ(f.body, follow ? Payload(10) : "");
  }
}

TEST(WinHttp, KeepsCookiesPerSession) {
  // Both clients live at once and both cookies are set before either is read back. If the two
  // shared a store, the first would answer "session=second".
  TWinHttpRequests first(THttpSettings{}), second(THttpSettings{});
  ASSERT_EQ(Fetch(first, Url("/set-cookie?first")).body, "set");
  ASSERT_EQ(Fetch(second, Url("/set-cookie?second")).body, "set");
  EXPECT_EQ(Fetch(first, Url("/echo-cookie")).body, "session=first");
  EXPECT_EQ(Fetch(second, Url("/echo-cookie")).body, "session=second");
  // A client made later starts with no cookies, so none outlive or leak from the sessions above.
  TWinHttpRequests fresh(THttpSettings{});
  EXPECT_EQ(Fetch(fresh, Url("/echo-cookie")).body, "");
}

TEST(WinHttp, GoesThroughTheProxyItIsGiven) {
  TWinHttpRequests client({.proxy = "http://127.0.0.1:" + Port()});
  // Names under .invalid are reserved and never resolve, so a reply can only have come by way of
  // the proxy, which here is the loopback server itself.
  const TFetched f = Fetch(client, "http://updates.example.invalid/list.ini");
  ASSERT_EQ(f.result.outcome, THttpOutcome::Completed) << f.result.error;
  // Wine's WinHTTP names the default port in the request line: ".invalid:80/list.ini".
  EXPECT_TRUE(f.body.starts_with("proxied http://updates.example.invalid")) << f.body;
  EXPECT_TRUE(f.body.ends_with("/list.ini")) << f.body;
}

// The credentials of the loopback server's /auth and /private/, and of its guarded proxy
// host, percent-encoded as an address carries them.
constexpr char kServerUserInfo[] = "alice:s3cret%20p%40ss%3Aw%25rd";
constexpr char kProxyUserInfo[] = "bob:pr0xy%20pw";

// "http://USERINFO@127.0.0.1:PORT/PATH", or without "@" for no user info.
std::string UrlWith(const std::string& userInfo, const std::string& path) {
  // An empty path leaves just scheme, user info, host and port, the form in which the proxy tests
  // pass a proxy address.
  return "http://" + (userInfo.empty() ? "" : userInfo + "@") + "127.0.0.1:" + Port() + path;
}

TEST(WinHttp, AServerThatAsksGetsTheCredentialsOfTheAddressOnce) {
  const struct {
    const char* what;
    // Stays percent-encoded up to the client, because a raw ":" or "@" in a password would read as
    // a separator in the address.
    std::string userInfo;
    unsigned status;
    const char* body;
  } cases[] = {
      {"the right ones, decoded", kServerUserInfo, 200, "authorized"},
      {"none", "", 401, ""},
      {"a wrong password, given once and then refused", "alice:wrong", 401, ""},
      {"a user without a password", "alice", 401, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TWinHttpRequests client(THttpSettings{});
    const TFetched f = Fetch(client, UrlWith(c.userInfo, "/auth"));
    ASSERT_EQ(f.result.outcome, THttpOutcome::Completed) << f.result.error;
    // A refused password still completes, with the server's 401 as its status, rather than ending
    // in an error or in repeated attempts.
    EXPECT_EQ(f.result.response.status, c.status);
    EXPECT_EQ(f.body, c.body);
    // The same client asks again with HEAD, so what the GET went through must not change the
    // answer.
    EXPECT_EQ(client.Head(UrlWith(c.userInfo, "/auth")).response.status, c.status);
  }
}

TEST(WinHttp, AProxyThatAsksGetsTheCredentialsOfItsAddress) {
  const struct {
    const char* what;
    std::string proxyUserInfo;
    std::string path;
    // 407 comes from the proxy and 401 from the server behind it. The last case gets 401 because
    // the proxy let the request through and the address holds nothing for the server.
    unsigned status;
  } cases[] = {
      {"the right ones", kProxyUserInfo, "/list.ini", 200},
      {"none", "", "/list.ini", 407},
      {"a wrong password", "bob:wrong", "/list.ini", 407},
      {"the proxy's and then the server's", kProxyUserInfo, "/auth", 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TWinHttpRequests client({.proxy = UrlWith(c.proxyUserInfo, "")});
    const TFetched f = Fetch(client, "http://guarded.example.invalid" + c.path);
    ASSERT_EQ(f.result.outcome, THttpOutcome::Completed) << f.result.error;
    EXPECT_EQ(f.result.response.status, c.status);
    if (c.status == 200) {
      EXPECT_TRUE(f.body.starts_with("proxied http://guarded")) << f.body;
    }
  }
  // One request now meets both demands. A 407 here would mean that the proxy's credentials were
  // not given, a 401 that the server's were not.
  TWinHttpRequests both({.proxy = UrlWith(kProxyUserInfo, "")});
  const TFetched f =
      Fetch(both, "http://" + std::string(kServerUserInfo) + "@guarded.example.invalid/auth");
  ASSERT_EQ(f.result.outcome, THttpOutcome::Completed) << f.result.error;
  EXPECT_EQ(f.result.response.status, 200u);
}

TEST(WinHttp, AFragmentIsNeverSent) {
  TWinHttpRequests client(THttpSettings{});
  for (const char* path : {"/echo-target#part", "/echo-target?v=2#part", "/echo-target#"}) {
    SCOPED_TRACE(path);
    const TFetched f = Fetch(client, Url(path));
    ASSERT_EQ(f.result.outcome, THttpOutcome::Completed) << f.result.error;
    // Expects everything before "#": in "/echo-target?v=2#part" it stands at index 16, which
    // leaves the query in place. An empty fragment loses its "#" as well.
    EXPECT_EQ(f.body, std::string(path).substr(0, std::string(path).find('#')));
  }
}

// A proxy that is down fails the request with the proxy's name and the system's words, each
// said once, and the credentials of its address nowhere.
TEST(WinHttp, AFailureNamesTheRequestOnceAndTheProxyItWentThrough) {
  // A port that was just found free, so that nothing should answer the connection.
  const std::string down = "127.0.0.1:" + std::to_string(win32_test::FreePort());
  for (const std::string& proxy :
       {"http://" + down, "http://" + std::string(kProxyUserInfo) + "@" + down}) {
    SCOPED_TRACE(proxy);
    TWinHttpRequests client({.proxy = proxy});
    const std::string url = "http://updates.example.invalid/list.ini";
    const THttpResult r = client.Head(url);
    ASSERT_EQ(r.outcome, THttpOutcome::Failed);
    // Both proxies must give the same text, with host and port but no user info, though the second
    // address carries one.
    EXPECT_TRUE(r.error.starts_with("HEAD " + url + ": through the proxy " + down + ": "))
        << r.error;
    // The first and the last match coincide only when the address occurs once; the check above has
    // already shown that it occurs.
    EXPECT_EQ(r.error.find(url), r.error.rfind(url)) << r.error;
    EXPECT_EQ(r.error.find("system error"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("bob"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("pr0xy"), std::string::npos) << r.error;
  }
}

TEST(WinHttp, RefusesOtherSchemesAndSaysWhichUrl) {
  TWinHttpRequests client(THttpSettings{});
  for (const std::string url : {"ftp://127.0.0.1/x", "file:///C:/windows/win.ini", "no url"}) {
    SCOPED_TRACE(url);
    const TFetched f = Fetch(client, url);
    // An address that cannot be used is reported in the result like any other failure, not thrown.
    EXPECT_EQ(f.result.outcome, THttpOutcome::Failed);
    EXPECT_NE(f.result.error.find(url), std::string::npos) << f.result.error;
    EXPECT_EQ(f.body, "");
  }
}

TEST(WinHttp, AReceiverThatStopsFailsTheTransfer) {
  TWinHttpRequests client(THttpSettings{});
  unsigned long long taken = 0;
  const THttpResult r = client.Get(Url("/file?300000"), [&](std::string_view block) {
    taken += block.size();
    // Returning false asks for the transfer to end. That counts as Failed, not Cancelled, and the
    // upper bound below shows that the rest of the body was not handed over.
    return false;
  });
  EXPECT_EQ(r.outcome, THttpOutcome::Failed);
  EXPECT_NE(r.error.find("/file?300000"), std::string::npos) << r.error;
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, 300000u);
}

// Cancels from another thread after `after`; returns how long the request took to return
// after the cancel, or nothing when it has not returned within 5 s.
std::optional<std::chrono::milliseconds> TimeCancel(const std::string& url,
                                                    std::chrono::milliseconds after,
                                                    THttpResult& result, std::string& body) {
  // Client, promise and body are shared with the thread, because it may still be running when this
  // function gives up after 5 s and returns.
  auto client = std::make_shared<TWinHttpRequests>(THttpSettings{});
  auto done = std::make_shared<std::promise<std::pair<THttpResult, std::string>>>();
  auto ended = done->get_future();
  // Detached, since joining would hang the whole test on a request that ignores its cancel.
  std::thread([client, done, url] {
    auto received = std::make_shared<std::string>();
    THttpResult r = client->Get(url, [received](std::string_view block) {
      received->append(block);
      return true;
    });
    // Passes the body along with the result, so the caller reads both only after the request has
    // ended.
    done->set_value({r, *received});
  }).detach();
  std::this_thread::sleep_for(after);
  // Taken before Cancel is called, so time spent inside Cancel itself counts too.
  const auto cancelled = std::chrono::steady_clock::now();
  client->Cancel();
  // On this way out result and body keep the values the caller gave them.
  if (ended.wait_for(5s) != std::future_status::ready) return std::nullopt;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - cancelled);
  std::tie(result, body) = ended.get();
  return took;
}

TEST(WinHttp, CancelEndsARequestWithin100msInEveryPhase) {
  const struct {
    const char* what;
    const char* path;
  } cases[] = {
      {"waiting for the response", "/silent"},
      {"waiting for the rest of the body", "/stall"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    THttpResult result;
    std::string body;
    // Half a second lets the request get as far as the phase named by the case before it is
    // cancelled.
    const auto took = TimeCancel(Url(c.path), 500ms, result, body);
    // Has to be an ASSERT: the next line reads the optional, which is empty after a timeout.
    ASSERT_TRUE(took.has_value()) << "no return within 5 s of the cancel";
    EXPECT_LT(took->count(), 100);
    EXPECT_EQ(result.outcome, THttpOutcome::Cancelled);
    // /stall may have delivered the start of its body before the cancel, so the body need not be
    // empty.
    EXPECT_LE(body.size(), 1000u);
  }
}

TEST(WinHttp, AStallLimitFailsASilentServer) {
  TWinHttpRequests client({.stallSeconds = 1});
  // The limit must hold both before the reply begins and in the middle of a body.
  for (const char* path : {"/silent", "/stall"}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    const TFetched f = Fetch(client, Url(path));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(f.result.outcome, THttpOutcome::Failed);
    EXPECT_NE(f.result.error.find(path), std::string::npos) << f.result.error;
    // A little under the limit of 1 s, so that coarse timing does not fail the test while a
    // request given up at once still does.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 20s);  // a limit that never fires, not a slow machine
  }
}

TEST(WinHttp, ARateCapHoldsTheAverage) {
  TWinHttpRequests client({.maxBytesPerSecond = 100000});
  const auto start = std::chrono::steady_clock::now();
  const TFetched f = Fetch(client, Url("/file?200000"));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(f.result.outcome, THttpOutcome::Completed) << f.result.error;
  EXPECT_EQ(f.body.size(), 200000u);
  // 200000 bytes at 100000 a second take 2 s; the bound allows 5 percent less.
  EXPECT_GE(took, 1900ms);
  // Only a cap that stalls is a fault here: how much slower a busy machine runs is not.
  EXPECT_LT(took, 20s);
}

TEST(WinHttp, WithACaFileTrustsItsAuthoritiesAndNoOther) {
  const struct {
    const char* what;
    std::string caFile;
    bool trusted;
  } cases[] = {
      {"the authority that issued the certificate", TlsFixture("ca.pem"), true},
      {"another authority", TlsFixture("other-ca.pem"), false},
      {"the system's store, which does not hold the test authority", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TWinHttpRequests client({.caFile = c.caFile});
    const TFetched f = Fetch(client, SecureUrl("/file?100"));
    if (c.trusted) {
      ASSERT_EQ(f.result.outcome, THttpOutcome::Completed) << f.result.error;
      EXPECT_EQ(f.body, Payload(100));
    } else {
      EXPECT_EQ(f.result.outcome, THttpOutcome::Failed);
      // The certificate must be refused before any of the body reaches the receiver.
      EXPECT_EQ(f.body, "");
      EXPECT_NE(f.result.error.find(SecureUrl("/file?100")), std::string::npos) << f.result.error;
    }
  }
}

TEST(WinHttp, ACaFileThatCannotBeUsedIsAnErrorNamingIt) {
  // One path names no file, the other a file that is there but is no certificate.
  const std::string notPem = TlsFixture("server.key");
  for (const std::string& path : {TlsFixture("missing.pem"), notPem}) {
    SCOPED_TRACE(path);
    try {
      // The constructor itself must throw, so a bad setting shows before any request is made.
      TWinHttpRequests client({.caFile = path});
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

}  // namespace
