#pragma once
// What an update run needs of an HTTP client: HEAD and GET into a stream with progress events,
// a disconnect that stops a request, and the settings a run gives each client. Each platform
// binds it to its own HTTP library.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/Stream.h"

// A request that did not end in a 2xx response: status, redirect, connection, URL or write error.
class EHttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TWorkMode { Read, Write };

struct THttpRequestSettings {
  std::string Accept = "text/html, */*";
  std::string ContentType = "text/html";
  std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
  // Above 0, a GET asks for the body from this byte on ("Range: bytes=N-").
  int64_t RangeFrom = 0;
  // Not empty: a GET asks for the body only when it changed since ("If-None-Match: ...",
  // "If-Modified-Since: ..."); an unchanged one is answered 304 with no body.
  std::string IfNoneMatch;
  std::string IfModifiedSince;
};

// Where a client's requests go.
struct THttpProxy {
  enum class TKind {
    Direct,       // straight to the server, whatever the environment says
    Environment,  // as the system says: http_proxy and its kin, or the user's settings
    Url,          // through the proxy at `url`, whatever the environment says
  };
  TKind kind = TKind::Direct;
  std::string url;  // for Url: "http://host:3128", "socks5h://user:password@host:1080", ...
};

struct THttpResponseInfo {
  // Content-Length of the last response; -1 when it had none or it was not a number.
  int64_t ContentLength = -1;
  long ResponseCode = 0;
  std::string ResponseText;  // the status line, e.g. "HTTP/1.1 404 Not Found"
  std::string ContentRange;  // the value of Content-Range, when the response had one
  std::string ETag;          // the value of ETag, when the response had one
  std::string LastModified;  // the value of Last-Modified, when the response had one
  std::string Date;          // the value of Date, when the response had one
};

class THttpClient {
 public:
  virtual ~THttpClient() = default;

  THttpRequestSettings Request;
  // The last response; during a request, the final response's headers are here before its
  // body reaches the stream, so a stream may look at them.
  THttpResponseInfo Response;
  // Milliseconds in which a request must connect, and after which one that has received
  // no byte fails; 0 waits without limit.
  int ReadTimeout = 0;
  // Follows 301, 302, 303, 307 and 308 up to RedirectMaximum in a row, to http or https only
  // and never from https to http. Off: any redirect is an error.
  bool HandleRedirects = false;
  int RedirectMaximum = 5;
  THttpProxy Proxy;
  // Bytes per second that a body may arrive at, at most; 0 for no cap.
  int64_t MaxRecvSpeed = 0;
  // A PEM bundle that https servers are checked against instead of the system's store; with
  // it, no other certificate authority is trusted. Empty: the system's store.
  std::string CAFile;

  // Fired when a GET starts receiving a 2xx body; the count is its announced length or 0.
  std::function<void(TWorkMode, int64_t)> OnWorkBegin;
  // Fired after each received block, and at least twice a second while a GET waits for its
  // headers or its body stalls; the count is the running total of body bytes. Never fired
  // from inside the HTTP library, so a handler may let the window handle events.
  std::function<void(TWorkMode, int64_t)> OnWork;
  // Connection status notices.
  std::function<void(int, const std::string&)> OnStatus;
  // Each redirect followed: "redirect 302 FROM -> TO", credentials hidden.
  std::function<void(const std::string&)> OnRedirect;

  // Head and Get return once their request has ended; events are let through meanwhile, so
  // the window answers the user in every phase of the request.

  // Returns normally only for a 2xx response; throws EHttpError otherwise.
  virtual void Head(const std::string& url) = 0;
  // Writes a 2xx response's body to `stream`; throws EHttpError otherwise. The body of any
  // other response never reaches the stream.
  virtual void Get(const std::string& url, TStream& stream) = 0;
  // Closes the connection. Called while a Head or Get waits (from an event handler), it stops
  // that request at once: a Get returns with the part of a 2xx body that has arrived, and a
  // request without an accepted response throws.
  virtual void Disconnect() = 0;
  // Stops the client for good, from any thread: a request under way ends as Disconnect would
  // have ended it, and every later request throws at once.
  virtual void Interrupt() = 0;

 protected:
  // The rules every client shares; each client does the transport of one request.

  // An error whose text shows no credential, the proxy's included.
  EHttpError Failure(const std::string& text) const;
  // Runs `once` at `url`, then at each place it leads, until it leads nowhere; a chain longer
  // than RedirectMaximum fails. `once` returns where a redirect it followed leads.
  void FollowRedirects(const std::string& method, const std::string& url,
                       const std::function<std::optional<std::string>(const std::string&)>& once);
  // Where a redirect from `from` leads, given the client's reading of its Location (nothing
  // when that is not a URL): checked and reported to OnRedirect, or thrown.
  std::string TakeRedirect(const std::string& method, const std::string& from, long status,
                           const std::string& statusLine, const std::string& location,
                           const std::optional<std::string>& resolved) const;
};

// Makes the clients of a run.
class THttpClients {
 public:
  virtual ~THttpClients() = default;
  // A client that keeps its cookies in memory, apart from every other client's.
  virtual std::unique_ptr<THttpClient> NewClient() = 0;
  // A maker of clients that share one cookie store among themselves (and no other), callable
  // from any thread; each client is used on the thread that made it.
  virtual std::function<std::unique_ptr<THttpClient>()> NewCookieGroup() = 0;
};
