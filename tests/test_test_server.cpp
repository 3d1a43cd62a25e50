// Checks the loopback server itself, through libcurl and raw sockets, so that other tests can
// trust what it sends and records.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/TestServer.h"
#include "support/UniqueFd.h"

namespace {

using namespace std::string_literals;
using test_support::RecordedRequest;
using test_support::Response;
using test_support::Server;
using test_support::TestServer;
using test_support::UniqueFd;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using Clock = std::chrono::steady_clock;
// Bounds every wait so a broken server fails the test instead of hanging it.
constexpr auto kHangBound = std::chrono::seconds(10);
// "Returned promptly" for stop()/reset(); generous so slow machines don't flake.
constexpr auto kPromptBound = std::chrono::seconds(5);

// Talks to the loopback server as two kinds of client. libcurl, through makeEasy and fetch, shows
// what a real HTTP client makes of a reply; raw sockets, through connectTo and readUntilClosed,
// show the exact bytes on the wire. Most tests script routes on the shared Server(), send
// requests, then compare the replies with the server's own record; SetUp resets that server first.
// The stall tests run curl on a second thread and watch its progress through the atomics in
// Fetched, whose other fields may be read only after the join. The lifetime test starts a server
// of its own, because it stops it.
struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// The 20 second limit is longer than kHangBound, so the tests' own waits give up first, and a
// transfer that curl had to end shows up as a timeout code instead of the expected one.
Easy makeEasy() {
  Easy h(curl_easy_init());
  curl_easy_setopt(h.get(), CURLOPT_NOPROXY, "*");  // never send loopback traffic to a proxy
  // Keeps libcurl from using signals for its timeouts, which matters because some handles run on a
  // second thread.
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, 20000L);
  return h;
}

// The atomic members make this type neither copyable nor movable, which is why fetch returns it by
// pointer.
struct Fetched {
  CURLcode code = CURLE_OK;
  long status = 0;
  long newConnections = 0;
  std::string headers;  // every header line as received, status line included
  std::string body;
  // These three can be polled while the transfer runs on another thread; the strings and codes
  // above cannot.
  std::atomic<std::size_t> headerBytes{0};
  std::atomic<std::size_t> bodyBytes{0};
  std::atomic<bool> headersDone{false};
};

// libcurl may deliver a body in many pieces, so each is appended. Returning anything but the full
// size would make it abort the transfer with a write error.
std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* f = static_cast<Fetched*>(user);
  f->body.append(data, size * n);
  f->bodyBytes += size * n;
  return size * n;
}

// libcurl hands over one complete header line per call, line end included, so a length of 2 can
// only be the bare "\r\n".
std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* f = static_cast<Fetched*>(user);
  f->headers.append(data, size * n);
  f->headerBytes += size * n;
  if (size * n == 2) f->headersDone = true;  // the blank line that ends the header block
  return size * n;
}

// Sets every per-request option again, so one handle can serve many requests and keep its
// connection between them. A failed transfer is only recorded in f.code, since several tests
// expect one.
void fetchInto(CURL* h, const std::string& method, const std::string& url, Fetched& f) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    // Also switches CURLOPT_NOBODY off again, so a handle that has just sent a HEAD can go on with
    // a GET.
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &f);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &f);
  f.code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &f.status);
  curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &f.newConnections);
}

std::unique_ptr<Fetched> fetch(CURL* h, const std::string& method, const std::string& target) {
  auto f = std::make_unique<Fetched>();
  fetchInto(h, method, Server().url(target), *f);
  return f;
}

// Checks before it sleeps, so a condition that already holds costs no time. Returns false once
// kHangBound has passed, and the caller decides what that means.
template <class Pred>
bool waitUntil(Pred done) {
  const auto deadline = Clock::now() + kHangBound;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Returns an empty descriptor when the connection is refused; the lifetime test relies on that to
// see that the port is closed.
UniqueFd connectTo(uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  return fd;
}

// Reads until the peer closes; gives up (returning false) at the hang bound.
bool readUntilClosed(int fd, std::string& out) {
  const auto deadline = Clock::now() + kHangBound;
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of 100 ms so that the deadline is looked at again; a timeout and an
    // interrupted poll both just go round once more.
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    // 0 is an orderly close by the peer and counts as success; a negative result, such as a
    // connection reset, does not. Bytes read before that stay in `out`.
    if (got <= 0) return got == 0;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return false;
}

// A body in which lost, repeated or swapped parts show. Within 256 bytes no value repeats, since 7
// and 256 share no factor, and i / 256 shifts each following block by one: byte 0 is 0, byte 1 is
// 7, byte 256 is 1 and byte 257 is 8. It also holds zero bytes and line ends, which text handling
// would trip over.
std::string bytePattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) % 256);
  return s;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t occurrences(const std::string& hay, const std::string& needle) {
  std::size_t count = 0;
  for (auto pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1))
    ++count;
  return count;
}

class TestServerTest : public ::testing::Test {
 protected:
  // The server outlives each test, so its routes and records must be cleared; the exact request
  // counts and a first connection numbered 1 depend on it.
  void SetUp() override { Server().reset(); }
};

TEST_F(TestServerTest, RoutesByFullTargetThenPathAndMethodThenWildcard) {
  // One Response is changed and registered again and again, so the expected table holds only if
  // each on() keeps its own copy.
  Response r;
  r.status = 201;
  r.body = "path-get";
  Server().on("GET", "/list.ini", r);
  r.status = 202;
  r.body = "full-any";
  Server().on("*", "/list.ini?v=2", r);
  r.status = 203;
  r.body = "any";
  Server().on("*", "/m", r);
  r.status = 200;
  r.body = "get";
  Server().on("GET", "/m", r);
  r.body = "old";
  Server().on("GET", "/replaced", r);
  r.body = "new";
  Server().on("GET", "/replaced", r);
  // A name without a leading slash is served below /files/; one with a slash is taken as the full
  // path.
  Server().file("a.bin", "AAA");
  Server().file("/other/b", "B");

  struct Case {
    const char* method;
    const char* target;
    long status;
    const char* body;
  };
  // "/list.ini?v=2" fits two routes, and the full target wins although its method is only "*";
  // "?v=3" falls back to the path. HEAD /list.ini gets 404 because that path has a route for GET
  // alone, while HEAD /m reaches the wildcard that GET /m passes over.
  const Case cases[] = {
      {"GET", "/list.ini?v=2", 202, "full-any"},
      {"GET", "/list.ini?v=3", 201, "path-get"},
      {"GET", "/list.ini", 201, "path-get"},
      {"HEAD", "/list.ini", 404, ""},
      {"GET", "/m", 200, "get"},
      {"HEAD", "/m", 203, ""},
      {"GET", "/replaced", 200, "new"},
      {"GET", "/files/a.bin", 200, "AAA"},
      {"HEAD", "/files/a.bin", 200, ""},
      {"GET", "/other/b", 200, "B"},
      {"GET", "/list.ini/more", 404, "not found"},
      {"GET", "/nope", 404, "not found"},
  };
  Easy h = makeEasy();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    const auto f = fetch(h.get(), c.method, c.target);
    EXPECT_EQ(f->code, CURLE_OK);
    EXPECT_EQ(f->status, c.status);
    EXPECT_EQ(f->body, c.body);
  }
  // Requests answered with 404 are recorded as well.
  EXPECT_EQ(Server().requests().size(), std::size(cases));
  // Counted by method, or any method, and the full target, query included.
  EXPECT_EQ(Server().count("GET", "/list.ini"), 1);
  // The 2 are the plain GET and the HEAD; the targets with ?v=2 and ?v=3 are not among them.
  EXPECT_EQ(Server().count("*", "/list.ini"), 2);
  EXPECT_EQ(Server().count("*", "/list.ini?v=2"), 1);
  EXPECT_EQ(Server().count("HEAD", "/files/a.bin"), 1);
  EXPECT_EQ(Server().count("POST", "/m"), 0);
  EXPECT_EQ(Server().count("*", "/never"), 0);
}

TEST_F(TestServerTest, RecordsRequestBytesExactlyAndSendsRawResponseVerbatim) {
  Response r;
  // The s suffix keeps the zero byte and what follows it; a plain literal would end the string
  // there.
  r.raw = "HTTP/1.1 299 Odd\r\nX: y\r\n\r\nbody\0until close"s;
  Server().on("GET", "/raw", r);
  const std::string request =
      "GET /raw?q=1 HTTP/1.1\r\nHost: h\r\nx-ODD:   spaced value \t\r\nX-Dup: 1\r\n"
      "X-Dup: 2\r\n\r\n";

  UniqueFd fd = connectTo(Server().port());
  ASSERT_TRUE(fd);
  // Two writes split inside a header line, so the server has to reassemble the block.
  const std::size_t split = request.find("spaced");
  // MSG_NOSIGNAL turns a write to a closed connection into an error here instead of a SIGPIPE that
  // would kill the test program.
  ASSERT_EQ(::send(fd.get(), request.data(), split, MSG_NOSIGNAL), ssize_t(split));
  ASSERT_EQ(::send(fd.get(), request.data() + split, request.size() - split, MSG_NOSIGNAL),
            ssize_t(request.size() - split));
  std::string received;
  // The raw reply gives no length, so its end shows only when the server closes the connection.
  ASSERT_TRUE(readUntilClosed(fd.get(), received));
  EXPECT_EQ(received, r.raw);

  const std::vector<RecordedRequest> reqs = Server().requests();
  ASSERT_EQ(reqs.size(), 1u);
  const RecordedRequest& got = reqs[0];
  EXPECT_EQ(got.raw, request);
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.target, "/raw?q=1");
  // Names keep their case, duplicates and order, while the spaces and tab around a value are
  // dropped. The lookups below ignore case, take the first duplicate and give an empty string for
  // a missing name.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Host", "h"}, {"x-ODD", "spaced value"}, {"X-Dup", "1"}, {"X-Dup", "2"}};
  EXPECT_EQ(got.headers, expected);
  EXPECT_EQ(got.header("X-odd"), "spaced value");
  EXPECT_EQ(got.header("x-dup"), "1");
  EXPECT_EQ(got.header("X-Missing"), "");
  EXPECT_EQ(got.connection, 1);
  EXPECT_EQ(Server().connectionsAccepted(), 1);
}

// Each case scripts one way of framing a body and checks both what curl ends up with and which
// headers announced it. The searched headers begin with "\r\n" to tie them to the start of a line.
TEST_F(TestServerTest, DeliversBodiesAsScripted) {
  struct Case {
    const char* name;
    Response response;
    CURLcode code;
    std::string body;  // what the client must end up with
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::string big = bytePattern(5000);
  // Builds a Response with the given body and lets `tweak` change the fields under test; the
  // others keep their defaults.
  auto make = [](std::string body, auto tweak) {
    Response r;
    r.body = std::move(body);
    tweak(r);
    return r;
  };
  const std::vector<Case> cases = {
      {"content-length",
       make(big, [](Response&) {}),
       CURLE_OK,
       big,
       {"\r\nContent-Length: 5000\r\n"},
       {"Transfer-Encoding", "Connection"}},
      {"status-and-extra-headers",
       make("x",
            [](Response& r) {
              r.status = 203;
              r.reason = "Non-Authoritative Information";
              // Out of alphabetical order on purpose of the check: the expected text has X-B
              // first, so the server must keep the order given.
              r.headers = {{"X-B", "2"}, {"X-A", "1"}};
            }),
       CURLE_OK,
       "x",
       {"HTTP/1.1 203 Non-Authoritative Information\r\nX-B: 2\r\nX-A: 1\r\n"},
       {}},
      {"explicit-length-not-duplicated",
       make("abc",
            [](Response& r) {
              // In lower case, so the case-sensitive search for "Content-Length" finds only a
              // second header added by the server.
              r.headers = {{"content-length", "3"}};
            }),
       CURLE_OK,
       "abc",
       {"\r\ncontent-length: 3\r\n"},
       {"Content-Length"}},
      {"chunked",
       make(big, [](Response& r) { r.chunked = true; }),
       CURLE_OK,
       big,
       {"\r\nTransfer-Encoding: chunked\r\n"},
       {"Content-Length"}},
      {"chunked-empty",
       make("", [](Response& r) { r.chunked = true; }),
       CURLE_OK,
       "",
       {"\r\nTransfer-Encoding: chunked\r\n"},
       {}},
      {"trickled",
       make(big.substr(0, 50),
            [](Response& r) {
              // 50 bytes in pieces of 7 make seven full pieces and a last one of a single byte, so
              // the uneven end is covered too.
              r.trickleBytes = 7;
              r.trickleIntervalMs = 2;
            }),
       CURLE_OK,
       big.substr(0, 50),
       {"\r\nContent-Length: 50\r\n"},
       {}},
      {"close-delimited",
       make(big,
            [](Response& r) {
              // Without a length or chunks, only the close marks the end of the body, so
              // closeAfter has to go with it.
              r.contentLength = false;
              r.closeAfter = true;
            }),
       CURLE_OK,
       big,
       {"\r\nConnection: close\r\n"},
       {"Content-Length"}},
      {"cut-off",
       make(big, [](Response& r) { r.cutAfter = 300; }),
       CURLE_PARTIAL_FILE,
       big.substr(0, 300),
       {"\r\nContent-Length: 5000\r\n"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = std::string("/body/") + c.name;
    Server().on("GET", target, c.response);
    Easy h = makeEasy();
    const auto f = fetch(h.get(), "GET", target);
    EXPECT_EQ(f->code, c.code) << curl_easy_strerror(f->code);
    EXPECT_EQ(f->status, c.response.status);
    EXPECT_EQ(f->body.size(), c.body.size());
    EXPECT_TRUE(f->body == c.body);  // sizes above; binary bodies make poor failure output
    for (const std::string& s : c.present) EXPECT_THAT(f->headers, HasSubstr(s));
    for (const std::string& s : c.absent) EXPECT_THAT(f->headers, Not(HasSubstr(s)));
    EXPECT_EQ(occurrences(f->headers, "HTTP/1.1 "), 1u);
  }
}

// curl silently drops stray bytes after a HEAD reply, so the wire is also checked directly:
// HEAD, GET and a closing request pipelined on one socket must come back as back-to-back replies.
TEST_F(TestServerTest, HeadSendsHeadersWithoutBody) {
  // The size must match the "Content-Length: 1234" spelled out in the expected headers below.
  const std::string body = bytePattern(1234);
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "content-length");
    Server().reset();
    Response r;
    r.body = body;
    r.chunked = chunked;
    Server().on("*", "/h", r);
    Response bye;
    // A raw reply is followed by a close, which is what lets readUntilClosed finish after the
    // pipelined requests.
    bye.raw = "bye";
    Server().on("GET", "/bye", bye);
    const std::string headers = chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                        : "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n";

    Easy h = makeEasy();
    const auto head = fetch(h.get(), "HEAD", "/h");
    EXPECT_EQ(head->code, CURLE_OK);
    EXPECT_EQ(head->headers, headers);
    EXPECT_EQ(head->body, "");

    UniqueFd fd = connectTo(Server().port());
    ASSERT_TRUE(fd);
    const std::string pipelined =
        "HEAD /h HTTP/1.1\r\nHost: x\r\n\r\nGET /h HTTP/1.1\r\nHost: x\r\n\r\n"
        "GET /bye HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(fd.get(), pipelined.data(), pipelined.size(), MSG_NOSIGNAL),
              ssize_t(pipelined.size()));
    std::string received;
    ASSERT_TRUE(readUntilClosed(fd.get(), received));
    // Two header blocks back to back: a single body byte sent after the HEAD reply would come
    // between them and break the match.
    EXPECT_THAT(received, StartsWith(headers + headers));
    EXPECT_THAT(received, EndsWith(chunked ? "\r\n0\r\n\r\nbye" : "bye"));
    // How the server divides a chunked body is left open, so the whole stream is compared only
    // when a length was sent; for chunks the closing "0" chunk is checked above.
    if (!chunked) {
      EXPECT_TRUE(received == headers + headers + body + "bye");
    }

    std::vector<std::pair<std::string, int>> seen;
    for (const RecordedRequest& req : Server().requests())
      seen.emplace_back(req.method, req.connection);
    // The reset at the top of the loop starts the numbering again: curl's request is on connection
    // 1, and the three pipelined ones share connection 2 in the order sent.
    const std::vector<std::pair<std::string, int>> expected = {
        {"HEAD", 1}, {"HEAD", 2}, {"GET", 2}, {"GET", 2}};
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(TestServerTest, KeepsConnectionAliveUntilCloseAfter) {
  Server().file("a", "A");
  Response closing;
  closing.body = "bye";
  closing.closeAfter = true;
  Server().on("GET", "/close", closing);

  // One handle for all four requests, since curl reuses a connection only within the handle that
  // opened it.
  Easy h = makeEasy();
  const std::vector<std::string> targets = {"/files/a", "/files/a", "/close", "/files/a"};
  for (const std::string& t : targets) {
    const auto f = fetch(h.get(), "GET", t);
    EXPECT_EQ(f->code, CURLE_OK) << t;
  }
  const auto reqs = Server().requests();
  ASSERT_EQ(reqs.size(), targets.size());
  std::vector<int> ids;
  for (const RecordedRequest& r : reqs) ids.push_back(r.connection);
  // /close is still answered on connection 1, which ends after that reply, so only the fourth
  // request needs a new one.
  EXPECT_EQ(ids, (std::vector<int>{1, 1, 1, 2}));
  EXPECT_EQ(Server().connectionsAccepted(), 2);
  EXPECT_EQ(reqs[0].header("Host"), "127.0.0.1:" + std::to_string(Server().port()));
}

// A client stuck mid-transfer must be released by reset(), and reset() must not wait for it.
TEST_F(TestServerTest, ResetReleasesStalledClientsPromptly) {
  struct Case {
    const char* name;
    Response response;
    bool waitForBody;  // else wait for the header block, or only for the request when stalling
    CURLcode code;
  };
  auto make = [](auto tweak) {
    Response r;
    // Large enough that no case can finish by itself, so a complete body would mean that the stall
    // did not work.
    r.body = bytePattern(10000);
    tweak(r);
    return r;
  };
  const std::vector<Case> cases = {
      {"before-headers", make([](Response& r) { r.stallBeforeHeaders = true; }), false,
       CURLE_GOT_NOTHING},
      {"after-headers", make([](Response& r) { r.stallAfterHeaders = true; }), false,
       CURLE_PARTIAL_FILE},
      {"slow-trickle", make([](Response& r) {
         r.trickleBytes = 1;
         // One byte a minute: reset() has to break into this pause, as waiting it out would far
         // exceed kPromptBound.
         r.trickleIntervalMs = 60000;
       }),
       true, CURLE_PARTIAL_FILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also clears the requests of the previous case; otherwise the wait for a first request would
    // be over before this client had connected.
    Server().reset();
    Server().on("GET", "/stall", c.response);
    Fetched f;
    const std::string url = Server().url("/stall");
    // From here to the join the checks must be EXPECT: an ASSERT would return early and destroy a
    // running thread, which ends the whole program. `f` and `url` are declared first because the
    // thread uses them.
    std::thread client([&] {
      Easy h = makeEasy();
      fetchInto(h.get(), "GET", url, f);
    });
    // Waits until the client is really stuck at the point under test. With no headers sent, the
    // server's record of the request is the only sign of that.
    const bool reached = waitUntil([&] {
      if (c.waitForBody) return f.bodyBytes > 0;
      if (c.response.stallAfterHeaders) return f.headersDone.load();
      return !Server().requests().empty();
    });
    EXPECT_TRUE(reached);
    const auto begin = Clock::now();
    Server().reset();
    // Taken before the join, so it measures reset() alone and not the client's own ending.
    EXPECT_LT(Clock::now() - begin, kPromptBound);
    client.join();
    // Closed by the server, not timed out by curl.
    EXPECT_EQ(f.code, c.code) << curl_easy_strerror(f.code);
    EXPECT_LT(f.bodyBytes, c.response.body.size());
  }
}

// A started transfer and a silent connection are both open when stop() is called; it must end both
// without waiting for either.
TEST(TestServerLifetime, StopReleasesStalledAndIdleClientsPromptly) {
  TestServer server;
  server.start();
  ASSERT_NE(server.port(), 0);
  Response r;
  r.body = "never sent";
  // The headers announce the 10 bytes of the body, which then never come, so the close must show
  // in curl as a partial file.
  r.stallAfterHeaders = true;
  server.on("GET", "/stall", r);

  // An idle keep-alive client: connected, sends nothing.
  UniqueFd idle = connectTo(server.port());
  ASSERT_TRUE(idle);
  Fetched f;
  const std::string url = server.url("/stall");
  std::thread client([&] {
    Easy h = makeEasy();
    fetchInto(h.get(), "GET", url, f);
  });
  EXPECT_TRUE(waitUntil([&] { return f.headersDone.load(); }));
  // Waits for both connections to be accepted; until then the idle one might still be queued in
  // the system, and stop() would not be tested on it.
  EXPECT_TRUE(waitUntil([&] { return server.connectionsAccepted() == 2; }));

  // Read before stop(), since the last check needs the number the server was listening on.
  const uint16_t port = server.port();
  const auto begin = Clock::now();
  server.stop();
  EXPECT_LT(Clock::now() - begin, kPromptBound);
  client.join();
  EXPECT_EQ(f.code, CURLE_PARTIAL_FILE) << curl_easy_strerror(f.code);
  std::string leftover;
  // Requires an orderly close: a connection reset would make readUntilClosed return false.
  EXPECT_TRUE(readUntilClosed(idle.get(), leftover));
  EXPECT_EQ(leftover, "");
  EXPECT_FALSE(connectTo(port));  // the listening socket is gone too
}

}  // namespace
