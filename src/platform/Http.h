#pragma once
// The HTTP client component the update run talks through, on libcurl.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Stream.h"

// A request that did not end in a 2xx response: status, redirect, connection, URL or write error.
class EIdHTTPError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TWorkMode { Read, Write };

struct TIdHTTPRequest {
  std::string Accept = "text/html, */*";
  std::string ContentType = "text/html";
  std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
  // Above 0, a GET asks for the body from this byte on ("Range: bytes=N-").
  int64_t RangeFrom = 0;
};

// Where a client's requests go.
struct TIdHTTPProxy {
  enum class TKind {
    Direct,       // straight to the server, whatever the environment says
    Environment,  // as http_proxy, https_proxy, all_proxy and no_proxy say (curl's rules)
    Url,          // through the proxy at `url`, whatever the environment says
  };
  TKind kind = TKind::Direct;
  std::string url;  // for Url: "http://host:3128", "socks5h://user:password@host:1080", ...
};

struct TIdHTTPResponse {
  // Content-Length of the last response; -1 when it had none or it was not a number.
  int64_t ContentLength = -1;
  long ResponseCode = 0;
  std::string ResponseText;  // the status line, e.g. "HTTP/1.1 404 Not Found"
  std::string ContentRange;  // the value of Content-Range, when the response had one
};

class CurlHolder;
class QAbstractEventDispatcher;
class TCookieStore;

class TIdHTTP {
 public:
  // Keeps its cookies in memory, apart from every other client's.
  TIdHTTP();
  // Keeps its cookies in `cookies`, shared with the other clients given the same store, on
  // any thread.
  explicit TIdHTTP(std::shared_ptr<TCookieStore> cookies);
  ~TIdHTTP();
  TIdHTTP(const TIdHTTP&) = delete;
  TIdHTTP& operator=(const TIdHTTP&) = delete;

  TIdHTTPRequest Request;
  // The last response; during a request, the final response's headers are here before its
  // body reaches the stream, so a stream may look at them.
  TIdHTTPResponse Response;
  // Milliseconds in which a request must connect, and after which one that has received
  // no byte fails; 0 waits without limit.
  int ReadTimeout = 0;
  // Follows 301, 302, 303, 307 and 308 up to RedirectMaximum in a row, to http or https only
  // and never from https to http. Off: any redirect is an error.
  bool HandleRedirects = false;
  int RedirectMaximum = 5;
  TIdHTTPProxy Proxy;
  // Bytes per second that a body may arrive at, at most; 0 for no cap.
  int64_t MaxRecvSpeed = 0;
  // A PEM bundle that https servers are checked against instead of the system's store; with
  // it, no other certificate authority is trusted. Empty: the system's store.
  std::string CAFile;

  // Fired when a GET starts receiving a 2xx body; the count is its announced length or 0.
  std::function<void(TWorkMode, int64_t)> OnWorkBegin;
  // Fired after each received block, and at least twice a second while a GET waits for its
  // headers or its body stalls; the count is the running total of body bytes. Every event
  // comes from the event loop's side of the transfer, never from inside libcurl, so a
  // handler may let the window handle events.
  std::function<void(TWorkMode, int64_t)> OnWork;
  // Connection status notices.
  std::function<void(int, const std::string&)> OnStatus;
  // Each redirect followed: "redirect 302 FROM -> TO", credentials hidden.
  std::function<void(const std::string&)> OnRedirect;

  // Head and Get return once their request has ended. While they wait, the Qt event loop
  // runs, so the window answers the user in every phase of the request.

  // Returns normally only for a 2xx response; throws EIdHTTPError otherwise.
  void Head(const std::string& url);
  // Writes a 2xx response's body to `stream`; throws EIdHTTPError otherwise. The body of any
  // other response never reaches the stream.
  void Get(const std::string& url, TStream& stream);
  // Closes the connection. Called while a Head or Get waits (from an event handler), it stops
  // that request at once: a Get returns with the part of a 2xx body that has arrived, and a
  // request without an accepted response throws.
  void Disconnect();
  // Stops the client for good, from any thread: a request under way ends as Disconnect would
  // have ended it, and every later request throws at once.
  void Interrupt();

 private:
  // One request's state, shared with libcurl's callbacks.
  struct Transfer;

  static size_t OnHeader(char* data, size_t size, size_t count, void* transfer);
  static size_t OnBody(char* data, size_t size, size_t count, void* transfer);

  void Perform(const std::string& url, bool head, TStream* stream);
  // One request; returns where a redirect to follow leads, or nothing when the request ended.
  std::optional<std::string> PerformOnce(const std::string& url, bool head, TStream* stream);
  // Where a followed redirect from `from` leads: checked, or thrown as an error.
  std::string RedirectTarget(const std::string& method, const std::string& from,
                             const Transfer& t) const;
  // An error's text, with every credential hidden.
  EIdHTTPError Failure(const std::string& text) const;
  void Configure(Transfer& t, const std::string& url, bool head);
  void ConfigureProxy();
  // Runs the configured request until it ends or Disconnect stops it.
  void Run(Transfer& t);
  // Fires the events that the transfer's progress calls for.
  void Report(Transfer& t);

  std::unique_ptr<CurlHolder> curl_;
  bool inTransfer_ = false;
  bool abort_ = false;
  std::atomic<bool> interrupted_{false};
  // The event loop of the thread the client works on, which Interrupt wakes.
  QAbstractEventDispatcher* const dispatcher_;
};
