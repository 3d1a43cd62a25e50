// In-process HTTP/1.1 server on 127.0.0.1 for tests that need a real peer: scripted responses,
// recorded requests, and misbehaviours (cut-offs, stalls, trickling) that a client must survive.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/net/Socket.h"

namespace test_support {

struct Response {
  int status = 200;
  std::string reason = "OK";
  // Extra headers, sent in this order, verbatim.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Adds "Content-Length: <body.size()>" unless chunked or a Content-Length is in headers.
  bool contentLength = true;
  // Sends the body as a few chunks with Transfer-Encoding: chunked.
  bool chunked = false;
  // Sends "Connection: close" and closes after the response; with contentLength=false this gives
  // a close-delimited body. Without closeAfter the connection stays open for the next request.
  bool closeAfter = false;
  // When non-empty: these bytes verbatim are the whole response, then the connection closes.
  std::string raw;
  // Sends only this many body bytes, then closes. Counted on the wire, i.e. including chunk
  // framing when chunked is set.
  std::size_t cutAfter = std::string::npos;
  // When > 0: the body goes out in pieces of this size with trickleIntervalMs between them.
  // The pauses end early when the client disconnects or the server stops.
  std::size_t trickleBytes = 0;
  int trickleIntervalMs = 0;
  // Sends status line and headers, then nothing until the client closes or the server stops.
  bool stallAfterHeaders = false;
  // Reads the request, then sends nothing until the client closes or the server stops.
  bool stallBeforeHeaders = false;
  // Validators, sent as ETag and Last-Modified. A GET whose If-None-Match equals `etag`, or
  // (without If-None-Match) whose If-Modified-Since equals `lastModified`, is answered
  // "304 Not Modified" without a body, as a static server answers a copy that is current.
  std::string etag;
  std::string lastModified;
  // Sent as Date when set: the second the server says it answers in.
  std::string date;
};

struct RecordedRequest {
  std::string method;  // "GET"
  std::string target;  // "/list.ini?v=2"
  // Exact bytes of the request line and headers, including the final CRLFCRLF.
  std::string raw;
  // In the order received, names as sent, values without surrounding whitespace.
  std::vector<std::pair<std::string, std::string>> headers;
  // Id of the TCP connection it came on: 1, 2, 3... in accept order since the last reset().
  int connection = 0;

  // Case-insensitive lookup of the first header with this name; "" when absent.
  std::string header(const std::string& name) const;
};

class TestServer {
 public:
  TestServer();
  ~TestServer();  // stops
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Binds 127.0.0.1 on an ephemeral port; accepts in a thread, one thread per connection.
  void start();
  // Closes every connection and joins every thread; returns promptly even with stalled clients.
  void stop();

  uint16_t port() const;
  // "http://127.0.0.1:<port>" + pathAndQuery.
  std::string url(const std::string& pathAndQuery) const;

  // Scripts the response for method ("GET", "HEAD", or "*" for any) and target. A request is
  // matched on its full target (with query) first, then on its path without the query; within
  // each, the exact method wins over "*". A later on() for the same key replaces the earlier.
  void on(const std::string& method, const std::string& target, Response r);
  // Scripts the GET of `target` (its path) whose Range header is exactly `range` ("" for a
  // request without one): a server that answers each range on its own. Wins over on().
  void onRange(const std::string& target, const std::string& range, Response r);
  // Shortcut for on("*", target, 200 with body=content). A target without a leading '/' is taken
  // as a file name under "/files/".
  void file(const std::string& target, std::string content);

  // Forgets scripts and recorded requests, closes all open client connections and restarts
  // connection ids at 1, so each test starts clean.
  void reset();
  // Closes every open client connection, keeping scripts and recorded requests: a stalled
  // response ends as if the peer had gone away. Safe to call from any thread.
  void dropConnections();

  std::vector<RecordedRequest> requests() const;
  // "METHOD TARGET" of each recorded request in order, except that each run of HEADs is sorted:
  // the updater asks for the files' sizes side by side, so those come in any order.
  std::vector<std::string> requestLines() const;
  // How many recorded requests had this method ("*" for any) and target.
  int count(const std::string& method, const std::string& target) const;
  // Connections accepted since the last reset().
  int connectionsAccepted() const;
  // Body bytes sent so far for this target, over all its responses since the last reset():
  // how far a trickled body has gone out, whatever the client keeps in memory.
  std::size_t bodyBytesSent(const std::string& target) const;

 private:
  struct Connection;

  void acceptLoop();
  void serve(Connection& c);
  bool respond(Connection& c, const RecordedRequest& req, const Response& r);
  Response lookup(const RecordedRequest& req) const;
  void reapFinished();
  std::vector<std::unique_ptr<Connection>> takeConnections();

  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, Response> scripts_;
  std::map<std::pair<std::string, std::string>, Response> rangeScripts_;  // path, Range
  std::vector<RecordedRequest> requests_;
  std::map<std::string, std::size_t> bodySent_;
  std::vector<std::unique_ptr<Connection>> connections_;
  int accepted_ = 0;

  std::atomic<bool> stopping_{false};
  Socket listener_;
  std::atomic<uint16_t> port_{0};
  std::thread acceptThread_;
};

// The process-wide instance, started by ServerEnvironment for the whole test run.
TestServer& Server();

class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace test_support
