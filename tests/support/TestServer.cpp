/*
 * Answers HTTP requests on loopback from scripts that tests register, and records what clients
 * sent. One thread accepts; each connection gets its own thread, which gathers a header block,
 * parses and records it, looks up a response and sends it, until the response or the client ends
 * the connection. The mutex guards scripts, records, counters and the connection list, and is
 * never held while joining a thread, since connection threads take it too. Stopping relies on
 * flags that every wait checks again after at most one slice.
 */
#include "support/TestServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "support/TestTrace.h"

namespace test_support {

namespace {

// Upper bound for any single blocking call, so stop flags are seen promptly.
constexpr int kSliceMs = 100;
// Checked before each further read while no blank line has been found, so the buffer can pass this
// by up to one 4096-byte read before the 431 goes out.
constexpr std::size_t kMaxHeaderBlock = 64 * 1024;

// Folds A to Z only, so the result does not depend on the locale.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char ch) {
             return (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
           };
           return lower(x) == lower(y);
         });
}

std::string trim(std::string_view s) {
  const auto ws = [](char ch) { return ch == ' ' || ch == '\t'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Parses the request line and headers of raw; false when malformed.
bool parseRequest(RecordedRequest& req) {
  std::string_view rest(req.raw);
  // The caller passes a block ending in CRLFCRLF. "GET /a HTTP/1.1 CRLF Host: x CRLF CRLF" loses
  // its last CRLF here, leaving two complete lines. The find in nextLine therefore cannot miss,
  // and an empty rest marks the end of the headers.
  rest.remove_suffix(2);  // keep one CRLF so every line, the last included, ends in CRLF
  auto nextLine = [&rest]() {
    const auto eol = rest.find("\r\n");
    std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol + 2);
    return line;
  };
  const std::string_view requestLine = nextLine();
  const auto sp1 = requestLine.find(' ');
  // Without the npos test, sp1 + 1 would wrap to 0 and the search would start over from the
  // beginning.
  const auto sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return false;
  req.method = std::string(requestLine.substr(0, sp1));
  req.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
  if (req.method.empty() || req.target.empty() || !requestLine.substr(sp2 + 1).starts_with("HTTP/"))
    return false;
  while (!rest.empty()) {
    const std::string_view line = nextLine();
    const auto colon = line.find(':');
    // A line without a colon, or with an empty name, makes the whole request malformed; headers
    // read before it stay in the record.
    if (colon == std::string_view::npos || colon == 0) return false;
    req.headers.emplace_back(std::string(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return true;
}

// Splits the body into a few chunks so clients really have to reassemble it.
std::string chunkEncode(const std::string& body) {
  std::string out;
  // Rounded up, so there are at most three chunks: 10 bytes give (10 + 2) / 3 = 4 and go out as 4,
  // 4 and 2. An empty body gets just the terminating zero chunk.
  const std::size_t piece = std::max<std::size_t>(1, (body.size() + 2) / 3);
  char size[32];
  for (std::size_t pos = 0; pos < body.size(); pos += piece) {
    const std::size_t n = std::min(piece, body.size() - pos);
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    out += size;
    out.append(body, pos, n);
    out += "\r\n";
  }
  out += "0\r\n\r\n";
  return out;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return v;
  return {};
}

// One accepted client. The socket stays open until the thread is joined, so a shutdown from
// reset()/stop() can never hit a recycled handle.
struct TestServer::Connection {
  Socket socket;
  int id = 0;
  const std::atomic<bool>* serverStopping = nullptr;
  std::atomic<bool> closeRequested{false};
  std::atomic<bool> done{false};
  std::thread thread;

  ~Connection() {
    // The thread works on this object's socket and flags, so it must have ended before they are
    // destroyed. Whoever destroys a connection first asks it to close or sees it done, or this
    // join could last as long as the client does.
    if (thread.joinable()) thread.join();
  }

  // Wakes the thread out of any wait at once; it also notices the flag within one slice.
  void requestClose() {
    closeRequested = true;
    socket.ShutdownBoth();
  }

  bool halted() const { return closeRequested || *serverStopping; }

  // Appends whatever arrives next; false on EOF, error or halt.
  bool readMore(std::string& buf) {
    while (!halted()) {
      const Socket::Wait w = socket.WaitReadable(kSliceMs);
      if (w == Socket::Wait::Failed) return false;
      if (w == Socket::Wait::Timeout) continue;
      char tmp[4096];
      const long got = socket.Receive(tmp, sizeof tmp);
      if (got > 0) {
        buf.append(tmp, static_cast<std::size_t>(got));
        return true;
      }
      // Would-block after a readable wait just means waiting again; zero (the client's end of
      // stream) and errors both end the reading.
      if (got != Socket::kWouldBlock) return false;
    }
    return false;
  }

  // Never blocks past one slice, so a client that stops reading cannot wedge stop().
  bool sendAll(std::string_view data) {
    while (!data.empty()) {
      if (halted()) return false;
      const Socket::Wait w = socket.WaitWritable(kSliceMs);
      if (w == Socket::Wait::Failed) return false;
      if (w == Socket::Wait::Timeout) continue;
      const long sent = socket.Send(data.data(), data.size());
      if (sent > 0)
        data.remove_prefix(static_cast<std::size_t>(sent));
      else if (sent == Socket::kFailed)
        return false;
    }
    return true;
  }

  // Waits ms (forever when negative); false as soon as the client hangs up or we halt.
  bool pause(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!halted()) {
      int slice = kSliceMs;
      if (ms >= 0) {
        // Rounded up so that a remaining fraction of a millisecond still counts as 1 and the pause
        // does not end early. A pause of 250 ms runs in slices of about 100, 100 and 50.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        slice = static_cast<int>(std::min<long long>(slice, left.count()));
      }
      if (socket.PeerGone(slice)) return false;
    }
    return false;
  }
};

TestServer::TestServer() = default;

TestServer::~TestServer() {
  stop();
}

void TestServer::start() {
  // A second call while running does nothing. After stop() the thread is no longer joinable, so
  // the server can be started again, possibly on another port.
  if (acceptThread_.joinable()) return;
  stopping_ = false;
  uint16_t port = 0;
  listener_ = Socket::ListenLoopback(port);
  port_ = port;
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The accept loop waits one slice at a time, so it sees the flag within one.
void TestServer::stop() {
  // The accept thread is joined before the connections are taken, so no new one can join the list
  // after it was emptied.
  stopping_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  takeConnections().clear();  // joins every connection thread, then closes its socket
  listener_.reset();
  port_ = 0;
}

uint16_t TestServer::port() const {
  return port_;
}

std::string TestServer::url(const std::string& pathAndQuery) const {
  std::string u = "http://127.0.0.1:" + std::to_string(port());
  if (!pathAndQuery.starts_with('/')) u += '/';
  return u + pathAndQuery;
}

void TestServer::on(const std::string& method, const std::string& target, Response r) {
  std::lock_guard lock(mu_);
  scripts_[{method, target}] = std::move(r);
}

void TestServer::onRange(const std::string& target, const std::string& range, Response r) {
  std::lock_guard lock(mu_);
  rangeScripts_[{target, range}] = std::move(r);
}

void TestServer::file(const std::string& target, std::string content) {
  Response r;
  r.body = std::move(content);
  // "list.ini" is served as "/files/list.ini", while "/list.ini" stays as it is.
  on("*", target.starts_with('/') ? target : "/files/" + target, std::move(r));
}

void TestServer::reset() {
  {
    std::lock_guard lock(mu_);
    scripts_.clear();
    rangeScripts_.clear();
    accepted_ = 0;
  }
  // The lock is released first: a connection thread may need it to record a request or count
  // bytes, and joining that thread with the lock held would deadlock.
  takeConnections().clear();
  // Cleared after the joins so nothing an old connection recorded survives.
  std::lock_guard lock(mu_);
  requests_.clear();
  bodySent_.clear();
}

std::size_t TestServer::bodyBytesSent(const std::string& target) const {
  std::lock_guard lock(mu_);
  const auto found = bodySent_.find(target);
  return found == bodySent_.end() ? 0 : found->second;
}

void TestServer::dropConnections() {
  takeConnections().clear();
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::vector<std::string> TestServer::requestLines() const {
  std::vector<std::string> lines;
  for (const RecordedRequest& r : requests()) lines.push_back(r.method + " " + r.target);
  const auto isHead = [](const std::string& line) { return line.starts_with("HEAD "); };
  // Each pass finds the next run of HEADs and sorts only that: GET /a, HEAD /c, HEAD /b, GET /d
  // becomes GET /a, HEAD /b, HEAD /c, GET /d. With no HEAD left, the run is empty and the loop
  // ends.
  for (auto from = lines.begin(); from != lines.end();) {
    from = std::find_if(from, lines.end(), isHead);
    const auto to = std::find_if_not(from, lines.end(), isHead);
    std::sort(from, to);
    from = to;
  }
  return lines;
}

int TestServer::count(const std::string& method, const std::string& target) const {
  std::lock_guard lock(mu_);
  int n = 0;
  // Compares the full target, query included; there is no fallback to the path as in lookup().
  for (const RecordedRequest& r : requests_)
    n += (method == "*" || r.method == method) && r.target == target;
  return n;
}

int TestServer::connectionsAccepted() const {
  std::lock_guard lock(mu_);
  return accepted_;
}

// Asks all connections to close under the lock, then hands them to the caller, whose destruction
// of them does the joining after the lock is gone.
std::vector<std::unique_ptr<TestServer::Connection>> TestServer::takeConnections() {
  std::lock_guard lock(mu_);
  for (auto& c : connections_) c->requestClose();
  return std::exchange(connections_, {});
}

void TestServer::reapFinished() {
  std::vector<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard lock(mu_);
    // Connections still running move to the front in their accept order; those from split onwards
    // are done and move out to be destroyed at the end of the function.
    auto split = std::stable_partition(connections_.begin(), connections_.end(),
                                       [](const auto& c) { return !c->done; });
    std::move(split, connections_.end(), std::back_inserter(finished));
    connections_.erase(split, connections_.end());
  }
  // Joined outside the lock: done is the thread's last action, so these joins are immediate.
}

void TestServer::acceptLoop() {
  while (!stopping_) {
    Socket socket = listener_.Accept(kSliceMs);
    reapFinished();
    if (!socket) continue;
    auto conn = std::make_unique<Connection>();
    conn->socket = std::move(socket);
    // Set, like the id below, before the thread starts, because halted() dereferences it from the
    // first read on.
    conn->serverStopping = &stopping_;
    std::lock_guard lock(mu_);
    if (stopping_) break;
    conn->id = ++accepted_;
    // The list takes over the unique_ptr, but the object itself does not move, so the thread's
    // reference stays valid until the connection is destroyed.
    Connection& ref = *conn;
    conn->thread = std::thread([this, &ref] { serve(ref); });
    connections_.push_back(std::move(conn));
  }
}

void TestServer::serve(Connection& c) {
  std::string buf;
  for (;;) {
    // Bytes beyond the blank line stay in buf and are taken as the start of the next request, so
    // requests sent back to back are answered in turn.
    const auto end = buf.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (buf.size() > kMaxHeaderBlock) {
        c.sendAll(
            "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n");
        break;
      }
      if (!c.readMore(buf)) break;
      continue;
    }
    RecordedRequest req;
    req.raw = buf.substr(0, end + 4);
    buf.erase(0, end + 4);
    req.connection = c.id;
    const bool wellFormed = parseRequest(req);
    {
      std::lock_guard lock(mu_);
      // Recorded before the answer goes out, so a test that has received a response finds its
      // request here. Malformed requests are recorded as well.
      requests_.push_back(req);
    }
    Trace("server: " +
          (wellFormed ? req.method + " " + req.target : std::string("a malformed request")) +
          " on connection " + std::to_string(c.id));
    if (!wellFormed) {
      c.sendAll("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      break;
    }
    // lookup() returns a copy, so replacing or clearing a script does not disturb a response being
    // sent.
    if (!respond(c, req, lookup(req))) break;
  }
  // FIN now, so close-delimited bodies end; the socket itself is closed when reaped.
  c.socket.ShutdownWrite();
  c.done = true;
}

namespace {

// The response with its validators among its headers, or 304 when the request's match them.
Response WithValidators(const RecordedRequest& req, Response r) {
  if (!r.etag.empty()) r.headers.emplace_back("ETag", r.etag);
  if (!r.lastModified.empty()) r.headers.emplace_back("Last-Modified", r.lastModified);
  if (!r.date.empty()) r.headers.emplace_back("Date", r.date);
  const std::string match = req.header("If-None-Match");
  // If-None-Match decides alone when present: with a different tag the full body goes out even if
  // If-Modified-Since matches. Both are compared as exact strings, with no tag lists or date
  // arithmetic.
  const bool unchanged = req.method == "GET" &&
                         (!match.empty() ? !r.etag.empty() && match == r.etag
                                         : !r.lastModified.empty() &&
                                               req.header("If-Modified-Since") == r.lastModified);
  if (!unchanged) return r;
  r.status = 304;
  r.reason = "Not Modified";
  r.body.clear();
  r.contentLength = false;
  return r;
}

}  // namespace

Response TestServer::lookup(const RecordedRequest& req) const {
  const std::string path = req.target.substr(0, req.target.find('?'));
  {
    std::lock_guard lock(mu_);
    if (req.method == "GET") {
      // An absent Range header reads as "", which is the key onRange() uses for a request without
      // one.
      const auto it = rangeScripts_.find({path, req.header("Range")});
      if (it != rangeScripts_.end()) return it->second;
    }
    // For GET "/list.ini?v=2" the order is GET then "*" on the full target, then GET then "*" on
    // "/list.ini". So "*" with the query beats GET without it.
    for (const std::string* target : {&req.target, &path}) {
      for (const std::string& method : {req.method, std::string("*")}) {
        const auto it = scripts_.find({method, *target});
        if (it != scripts_.end()) return WithValidators(req, it->second);
      }
    }
  }
  Response notFound;
  notFound.status = 404;
  notFound.reason = "Not Found";
  notFound.body = "not found";
  return notFound;
}

// Returns whether the connection may carry another request.
bool TestServer::respond(Connection& c, const RecordedRequest& req, const Response& r) {
  // The order of these checks sets which misbehaviour wins when several are set: raw bytes, then
  // silence before the headers, then silence after them.
  if (!r.raw.empty()) {
    c.sendAll(r.raw);
    return false;
  }
  if (r.stallBeforeHeaders) {
    c.pause(-1);
    return false;
  }

  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason + "\r\n";
  bool hasLength = false, hasEncoding = false, hasConnection = false;
  // A scripted header suppresses the automatic one of the same name, so a test can announce a
  // Content-Length that differs from the body.
  for (const auto& [name, value] : r.headers) {
    head += name + ": " + value + "\r\n";
    hasLength = hasLength || iequals(name, "Content-Length");
    hasEncoding = hasEncoding || iequals(name, "Transfer-Encoding");
    hasConnection = hasConnection || iequals(name, "Connection");
  }
  if (r.chunked) {
    if (!hasEncoding) head += "Transfer-Encoding: chunked\r\n";
  } else if (r.contentLength && !hasLength) {
    // Taken from the scripted body, not from what is sent: a HEAD still learns the size, and with
    // cutAfter = 4 a 10-byte body announces 10 but delivers 4.
    head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  }
  if (r.closeAfter && !hasConnection) head += "Connection: close\r\n";
  head += "\r\n";

  if (r.stallAfterHeaders) {
    if (c.sendAll(head)) c.pause(-1);
    return false;
  }

  std::string body;
  if (req.method != "HEAD") body = r.chunked ? chunkEncode(r.body) : r.body;
  if (r.cutAfter < body.size()) body.resize(r.cutAfter);

  // Counted under the full target, query included, and only after a send has succeeded. Chunk
  // framing counts too; an untrickled body is added in one go.
  const auto sent = [&](std::size_t bytes) {
    std::lock_guard lock(mu_);
    bodySent_[req.target] += bytes;
  };
  if (r.trickleBytes == 0) {
    if (!c.sendAll(head + body)) return false;
    sent(body.size());
  } else {
    if (!c.sendAll(head)) return false;
    // A 10-byte body with trickleBytes = 4 goes out as 4, 4 and 2, with two pauses; there is none
    // before the first piece or after the last.
    for (std::size_t pos = 0; pos < body.size(); pos += r.trickleBytes) {
      if (pos > 0 && !c.pause(r.trickleIntervalMs)) return false;
      const std::string_view piece = std::string_view(body).substr(pos, r.trickleBytes);
      if (!c.sendAll(piece)) return false;
      sent(piece.size());
    }
  }
  // Any cutAfter closes the connection, even one larger than the body.
  return !r.closeAfter && r.cutAfter == std::string::npos;
}

TestServer& Server() {
  // Built on first use. At exit its destructor calls stop() again, after TearDown() has already
  // joined the threads.
  static TestServer server;
  return server;
}

void ServerEnvironment::SetUp() {
  Server().start();
}

void ServerEnvironment::TearDown() {
  Server().stop();
}

}  // namespace test_support
