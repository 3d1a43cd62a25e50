// The HTTP client against the loopback server: what it sends, what it accepts, what it refuses.
#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/curl/CurlHttpClient.h"
#include "support/ConnectionDropper.h"
#include "support/StringStream.h"
#include "support/TestServer.h"

using test_support::Response;
using test_support::Server;
using test_support::StringStream;

namespace {

// Fixture for the client's tests. GoogleTest builds a new one for each test, so cookies, callbacks
// and Request settings left in http by one test cannot reach the next.
class HttpTest : public ::testing::Test {
 protected:
  // The exact counts asserted on Server().requests() rely on this reset having run before the test
  // body.
  void SetUp() override { Server().reset(); }
  TCurlHttpClient http;
};

// Builds the request byte for byte, so the order of the header lines counts as well as their text.
// A cookie adds one line right after Host: with "sid=abc" it is "Cookie: sid=abc\r\n"; without one
// the line is left out altogether.
std::string ExpectedRequest(const std::string& method, const std::string& target,
                            const std::string& cookie = "") {
  // The parentheses around the conditional are needed, because + binds tighter than ?: and would
  // otherwise pull the text before it into the condition.
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Server().port()) +
         "\r\n" + (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") +
         "Content-Type: text/html\r\nAccept: text/html, */*\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
}

TEST_F(HttpTest, SendsExactRequestBytesAndDeliversTheBody) {
  Server().on("*", "/list.ini", Response{.body = "[INFO]\nVERSION=2\n"});
  StringStream body;
  // The fragment must stay on the client's side: the target expected below is "/list.ini?v=2",
  // with the query kept and "#frag" gone.
  http.Head(Server().url("/list.ini?v=2#frag"));
  http.Get(Server().url("/list.ini?v=2"), body);

  EXPECT_EQ(body.text, "[INFO]\nVERSION=2\n");
  // "[INFO]\n" is 7 bytes and "VERSION=2\n" is 10, which makes 17.
  EXPECT_EQ(http.Response.ContentLength, 17);
  const auto reqs = Server().requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].raw, ExpectedRequest("HEAD", "/list.ini?v=2"));
  EXPECT_EQ(reqs[1].raw, ExpectedRequest("GET", "/list.ini?v=2"));
}

// A resumed download asks for the rest of the file; the answer's Content-Range is kept, and
// the next request asks for the whole file again.
TEST_F(HttpTest, AGetCanAskForTheRestOfAFile) {
  Server().on("*", "/f.bin",
              Response{.status = 206,
                       .reason = "Partial Content",
                       .headers = {{"Content-Range", "bytes 5-9/10"}},
                       .body = "67890"});
  StringStream body;
  // An offset of 5 becomes "Range: bytes=5-", open-ended, so that the server sends from the sixth
  // byte to the end.
  http.Request.RangeFrom = 5;
  http.Get(Server().url("/f.bin"), body);
  EXPECT_EQ(body.text, "67890");
  EXPECT_EQ(http.Response.ResponseCode, 206);
  EXPECT_EQ(http.Response.ContentRange, "bytes 5-9/10");
  // Zero means no Range line at all. The server goes on answering 206 here, but from this point
  // the test looks at nothing but the bytes of the requests.
  http.Request.RangeFrom = 0;
  http.Get(Server().url("/f.bin"), body);
  http.Head(Server().url("/f.bin"));
  const auto reqs = Server().requests();
  ASSERT_EQ(reqs.size(), 3u);
  const std::string expected = ExpectedRequest("GET", "/f.bin");
  // libcurl puts Range right after Host.
  const std::size_t afterHost = expected.find("\r\n", expected.find("Host:")) + 2;
  // The offset lies just past the line break that ends the Host line, so the text goes in before
  // Content-Type. The insertion works on a copy because the next check needs the unchanged
  // request.
  EXPECT_EQ(reqs[0].raw, std::string(expected).insert(afterHost, "Range: bytes=5-\r\n"));
  EXPECT_EQ(reqs[1].raw, expected);
  EXPECT_EQ(reqs[2].raw, ExpectedRequest("HEAD", "/f.bin"));
}

struct RefusedCase {
  const char* name;
  Response response;
};

// Each case replaces the answer at /r and asks for it with both methods. The stream must stay
// empty even though most cases carry a body, so that an error page can't end up in a caller's
// file.
TEST_F(HttpTest, EveryResponseButAPlain2xxIsAnErrorAndNeverReachesTheStream) {
  const std::vector<RefusedCase> cases = {
      {"not found", {.status = 404, .reason = "Not Found", .body = "missing"}},
      {"server error", {.status = 500, .reason = "Oops", .body = "broken"}},
      {"redirect",
       {.status = 302, .reason = "Found", .headers = {{"Location", "/x"}}, .body = "go"}},
      {"200 with Location", {.headers = {{"Location", "file:///etc/passwd"}}, .body = "secret"}},
      {"garbage status line", {.raw = "HTTX/9 banana\r\n\r\nhello"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server().on("*", "/r", c.response);
    const std::string url = Server().url("/r");
    StringStream body;
    try {
      http.Get(url, body);
      // ADD_FAILURE does not end the test, so the checks below and the remaining cases still run.
      ADD_FAILURE() << "GET returned normally";
    } catch (const EHttpError& e) {
      // The error has to name the URL, since its text is what tells the reader which request
      // failed.
      EXPECT_NE(std::string(e.what()).find(url), std::string::npos) << e.what();
    }
    EXPECT_EQ(body.text, "");
    EXPECT_THROW(http.Head(url), EHttpError);
  }
}

TEST_F(HttpTest, HeadReadsTheAnnouncedLength) {
  const struct {
    const char* value;  // nullptr: no Content-Length at all
    // -1 stands for an unknown length. A value must be a number from end to end, so "12ab" gives
    // -1 and not 12; 3000000000 does not fit a signed 32-bit integer and shows that the length is
    // kept in 64 bits.
    int64_t expected;
  } cases[] = {{"1234", 1234},
               {nullptr, -1},
               {"abc", -1},
               {"-5", -1},
               {"12ab", -1},
               {"99999999999999", 99999999999999},
               {"3000000000", 3000000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    // The server's own Content-Length is switched off, so the header is either the one under test
    // or absent.
    Response r{.contentLength = false};
    if (c.value) r.headers = {{"Content-Length", c.value}};
    Server().on("HEAD", "/f", r);
    http.Head(Server().url("/f"));
    EXPECT_EQ(http.Response.ContentLength, c.expected);
  }
}

TEST_F(HttpTest, KeepsCookiesPerInstanceAndSendsThemBack) {
  Server().on("*", "/login", Response{.headers = {{"Set-Cookie", "sid=abc; Path=/"}}});
  Server().on("*", "/next", Response{.body = "ok"});
  http.Head(Server().url("/login"));
  http.Disconnect();  // cookies outlive the connection
  StringStream body;
  http.Get(Server().url("/next"), body);
  // A second client has its own cookie store, so its request to the same server must carry no
  // Cookie line.
  TCurlHttpClient other;
  other.Head(Server().url("/next"));

  const auto reqs = Server().requests();
  ASSERT_EQ(reqs.size(), 3u);
  // The name and value alone go back; the Path attribute serves to choose the requests and is not
  // sent.
  EXPECT_EQ(reqs[1].raw, ExpectedRequest("GET", "/next", "sid=abc"));
  EXPECT_EQ(reqs[2].header("Cookie"), "");
}

TEST_F(HttpTest, RefusesOtherSchemesAndReportsConnectionFailures) {
  // libcurl can be built to read file and ftp URLs itself, so the client has to refuse them, and
  // for HEAD as well as GET.
  for (const std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "", "not a url"}) {
    SCOPED_TRACE(url);
    StringStream body;
    EXPECT_THROW(http.Get(url, body), EHttpError);
    EXPECT_THROW(http.Head(url), EHttpError);
    EXPECT_EQ(body.text, "");
  }
  // Port 1 on loopback has no listener here: the error says which URL and why.
  try {
    http.Head("http://127.0.0.1:1/x");
    ADD_FAILURE() << "HEAD returned normally";
  } catch (const EHttpError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("http://127.0.0.1:1/x"), std::string::npos) << what;
    // Leaving out the first letter matches both "Connect" and "connect".
    EXPECT_NE(what.find("onnect"), std::string::npos) << what;
  }
}

TEST_F(HttpTest, IgnoresProxiesNamedInTheEnvironment) {
  Server().on("*", "/p", Response{.body = "direct"});
  // libcurl takes proxies from these variables unless told otherwise. They point at a port where
  // nothing listens, so a request that obeyed them would fail instead of returning "direct".
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
  setenv("ALL_PROXY", "http://127.0.0.1:1", 1);
  StringStream body;
  // EXPECT_NO_THROW also catches the exception, so the variables are removed below even on failure
  // and do not leak into later tests of this process.
  EXPECT_NO_THROW(http.Get(Server().url("/p"), body));
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  unsetenv("ALL_PROXY");
  EXPECT_EQ(body.text, "direct");
}

// Two requests in a row share a connection. Disconnect closes it without making the client
// unusable: the third request simply opens another.
TEST_F(HttpTest, ReusesTheConnectionUntilDisconnect) {
  Server().on("*", "/a", Response{.body = "a"});
  StringStream body;
  http.Get(Server().url("/a"), body);
  http.Get(Server().url("/a"), body);
  http.Disconnect();
  http.Get(Server().url("/a"), body);
  const auto reqs = Server().requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].connection, reqs[1].connection);
  EXPECT_NE(reqs[1].connection, reqs[2].connection);
}

TEST_F(HttpTest, GetFiresWorkEventsThatCountTheBody) {
  const std::string payload(300000, 'x');
  Server().on("*", "/big",
              Response{.body = payload, .trickleBytes = 65536, .trickleIntervalMs = 5});
  Server().on("*", "/chunked", Response{.body = payload, .chunked = true});
  for (const char* path : {"/big", "/chunked"}) {
    SCOPED_TRACE(path);
    std::vector<int64_t> begins, counts;
    // Both handlers hold references to this pass's vectors, so they must be set again in each pass
    // before a request is made.
    http.OnWorkBegin = [&](TWorkMode, int64_t max) { begins.push_back(max); };
    http.OnWork = [&](TWorkMode, int64_t count) { counts.push_back(count); };
    StringStream body;
    http.Get(Server().url(path), body);
    EXPECT_EQ(body.text.size(), payload.size());
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0], std::string(path) == "/big" ? 300000 : 0);  // chunked: none announced
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), 300000);
    // The counts are running totals, not piece sizes: they may repeat but not fall, and the last
    // equals the body's size.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    begins.clear();
    counts.clear();
    http.Head(Server().url(path));
    EXPECT_TRUE(begins.empty() && counts.empty()) << "HEAD fired work events";
  }
}

TEST_F(HttpTest, AFastBodyFiresAWorkEventForEveryBlockOfAtMostOneMebibyte) {
  constexpr int64_t kBlock = 1024 * 1024;
  const std::string payload(16 * kBlock, 'q');
  Server().on("*", "/fast", Response{.body = payload});
  // The leading 0 lets the loop below measure the first event from the start of the body, and
  // keeps back() valid if no event fires.
  std::vector<int64_t> counts{0};
  http.OnWork = [&](TWorkMode, int64_t count) { counts.push_back(count); };
  StringStream body;
  http.Get(Server().url("/fast"), body);
  EXPECT_EQ(body.text.size(), payload.size());
  EXPECT_EQ(counts.back(), int64_t(payload.size()));
  // With steps of at most 1 MiB, a body of 16 MiB needs at least 16 events.
  for (std::size_t i = 1; i < counts.size(); ++i)
    EXPECT_LE(counts[i] - counts[i - 1], kBlock) << "event " << i;
}

TEST_F(HttpTest, AStreamThatFailsInAFastBodyEndsTheRequestWithItsError) {
  Server().on("*", "/fast", Response{.body = std::string(16 << 20, 'q')});
  struct Full : TStream {
    // Refuses the piece that would cross the first MiB, which is the piece the client
    // holds back until the first block has been reported.
    void Write(const char*, std::size_t n) override {
      // The piece is added before the comparison, so a total of exactly 1 MiB still passes and the
      // first byte beyond it throws.
      if ((written += n) > (1u << 20)) throw std::runtime_error("disk full");
    }
    std::size_t written = 0;
  } full;
  test_support::ConnectionDropper guard;  // ends the request if the failure did not
  try {
    http.Get(Server().url("/fast"), full);
    ADD_FAILURE() << "GET returned normally";
  } catch (const std::runtime_error& e) {
    // The exact text shows that the stream's own exception comes out of Get, not a message worded
    // by the client.
    EXPECT_STREQ(e.what(), "disk full");
  }
  EXPECT_FALSE(guard.TimedOut());
}

// A stream that would have to wait (its disk writer's queue is full) holds the body back
// instead: no piece reaches it until it wakes the client from its own thread, and then every
// byte arrives once and in order, while the event loop keeps running.
TEST_F(HttpTest, ABusyStreamHoldsTheBodyBackUntilItWakesTheClient) {
  std::string payload(6 << 20, '\0');
  // The bytes vary (0, 1, 2, 4, 5, 7 for i from 0 to 5), so a lost or repeated piece shows up in
  // the comparison, which a constant filler would hide.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 / 5);
  Server().on("*", "/disk", Response{.body = payload});
  // Stands in for a stream with a writer thread. Write sets busy_ on the client's thread and the
  // waker thread clears it, hence the atomic; text and busyAnswers are not touched by the waker.
  class SlowDisk : public TStream {
   public:
    // Destroying a std::thread that is still joinable ends the process, so the waker is joined
    // first, also when Get throws.
    ~SlowDisk() override { Join(); }
    void Write(const char* data, std::size_t size) override {
      EXPECT_FALSE(busy_) << "a piece arrived while the stream was busy";
      text.append(data, size);
      // Busy spells fall due at each 512 KiB of text. The 6 MiB payload reaches 12 such marks, the
      // last one with its final byte.
      if (text.size() >= nextBusyAt_) {
        busy_ = true;  // as when the piece filled the writer's last free slot
        nextBusyAt_ += 512 * 1024;
      }
    }
    bool Busy(const std::function<void()>& wake) override {
      if (!busy_) {
        Join();  // a waker that has run is joined before the next busy spell starts one
        return false;
      }
      ++busyAnswers;
      // The client may ask several times during one spell, but one waker is enough, and assigning
      // to a joinable std::thread would end the process. A new spell gets its waker because the
      // false answer before it has joined the old one.
      if (!waker_.joinable()) {
        // wake is captured by value, because the caller's reference need not outlive this call
        // while the thread does.
        waker_ = std::thread([this, wake] {
          std::this_thread::sleep_for(std::chrono::milliseconds(3));
          // busy_ must be cleared before wake() is called. The other way round, the client could
          // look again, still find the stream busy and go back to sleep with no further wake to
          // come.
          busy_ = false;
          wake();
        });
      }
      return true;
    }
    void Join() {
      if (waker_.joinable()) waker_.join();
    }
    std::string text;
    int busyAnswers = 0;

   private:
    std::atomic<bool> busy_{false};
    std::size_t nextBusyAt_ = 512 * 1024;
    std::thread waker_;
  } disk;
  int ticks = 0;
  QTimer timer;  // an event of the window's, due while the body waits
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(1);
  http.Get(Server().url("/disk"), disk);
  disk.Join();
  // A plain comparison keeps a failure from printing two texts of 6 MiB.
  EXPECT_TRUE(disk.text == payload);
  // Of the 12 spells, the one that starts with the last byte may pass without a question, so the
  // bound leaves some room.
  EXPECT_GE(disk.busyAnswers, 10);
  // The wait sleeps until something happens: about 4 looks per 3 ms spell here, where a loop
  // that spun on the paused socket would look thousands of times.
  EXPECT_LE(disk.busyAnswers, 500);
  EXPECT_GT(ticks, 0);
}

TEST_F(HttpTest, ACutOffBodyIsAnError) {
  Server().on("*", "/cut", Response{.body = std::string(100000, 'y'), .cutAfter = 5000});
  Server().on("*", "/cutchunk",
              Response{.body = std::string(100000, 'y'), .chunked = true, .cutAfter = 5000});
  for (const char* path : {"/cut", "/cutchunk"}) {
    SCOPED_TRACE(path);
    StringStream body;
    EXPECT_THROW(http.Get(Server().url(path), body), EHttpError);
    // Bytes that came before the cut may already be in the stream, so a caller that catches the
    // error must not take its content for the whole body.
    EXPECT_LT(body.text.size(), 100000u);
  }
}

TEST_F(HttpTest, DisconnectWhileTheServerSendsNothingStopsTheRequest) {
  Server().on("*", "/silent", Response{.stallBeforeHeaders = true});
  int works = 0;
  // OnWork fires with a count of 0 even before any headers arrive, which gives a caller the chance
  // to stop a silent request from the handler.
  http.OnWork = [&](TWorkMode, int64_t count) {
    EXPECT_EQ(count, 0);
    if (++works == 2) http.Disconnect();
  };
  StringStream body;
  EXPECT_THROW(http.Get(Server().url("/silent"), body), EHttpError);
  // No event may follow the Disconnect made in the second one.
  EXPECT_EQ(works, 2);
  EXPECT_EQ(body.text, "");
}

TEST_F(HttpTest, DisconnectDuringAStalledBodyStopsTheTransfer) {
  Server().on("*", "/stall",
              Response{.headers = {{"Content-Length", "1000"}},
                       .body = std::string(1000, 'z'),
                       .contentLength = false,
                       .stallAfterHeaders = true});
  int works = 0;
  http.OnWork = [&](TWorkMode, int64_t) {
    if (++works == 2) http.Disconnect();
  };
  StringStream body;
  // Unlike a stop before the headers, a stop inside the body does not throw. A normal return
  // therefore does not prove a whole body: here 0 of the 1000 announced bytes arrived.
  EXPECT_NO_THROW(http.Get(Server().url("/stall"), body));  // returns with what arrived
  EXPECT_EQ(works, 2);
  EXPECT_EQ(body.text, "");
  // The client is usable again afterwards, on a new connection.
  Server().on("*", "/after", Response{.body = "again"});
  // The client must also work with no handler set.
  http.OnWork = nullptr;
  http.Get(Server().url("/after"), body);
  EXPECT_EQ(body.text, "again");
}

TEST_F(HttpTest, WhileARequestWaitsTheEventLoopRunsAndADisconnectFromItStopsTheRequest) {
  Server().on("*", "/silent", Response{.stallBeforeHeaders = true});
  for (bool head : {true, false}) {
    SCOPED_TRACE(head ? "HEAD" : "GET");
    int ticks = 0;
    QTimer timer;  // an event of the window's, due while the request waits
    // The stop comes from a timer instead of OnWork. HEAD fires no work events, so the event loop
    // is the way to reach it while it waits.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (++ticks == 3) http.Disconnect();
    });
    timer.start(10);
    StringStream body;
    test_support::ConnectionDropper guard;  // ends the request if the stop did not
    try {
      head ? http.Head(Server().url("/silent")) : http.Get(Server().url("/silent"), body);
      ADD_FAILURE() << "the request returned normally";
    } catch (const EHttpError& e) {
      // Connections dropped by the guard would end in an error too; the word "cancelled" tells the
      // requested stop apart from that.
      EXPECT_NE(std::string(e.what()).find("cancelled"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(guard.TimedOut());
    // A fourth tick, 10 ms later, would mean that the request kept waiting after the Disconnect.
    EXPECT_EQ(ticks, 3);
  }
}

}  // namespace
