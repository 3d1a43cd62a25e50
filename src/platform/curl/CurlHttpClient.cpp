#include "platform/curl/CurlHttpClient.h"

#include <curl/curl.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Ascii.h"
#include "core/FlagScope.h"
#include "core/HttpFailureText.h"
#include "core/RedirectPolicy.h"
#include "core/UrlParts.h"
#include "core/WorkPace.h"
#include "engine/ConditionalRequest.h"
#include "platform/curl/CurlHolder.h"
#include "platform/curl/CurlLoop.h"
#include "platform/posix/Ticks.h"

namespace {

// Large enough that a fast transfer costs few event loop turns, and so few work events that
// repainting the window stays a small part of it; small enough to keep memory flat.
constexpr long kReceiveBufferSize = 1024 * 1024;
// Under a rate cap, libcurl reads at most this share of a second's bytes at once, so that the
// body comes in small steps instead of bursts of a whole buffer.
constexpr long kCappedReadsPerSecond = 10;
constexpr long kMinReceiveBufferSize = 16 * 1024;

// A Content-Length value: decimal digits only, else -1 (absent, negative, text, or too large).
int64_t ParseContentLength(std::string_view v) {
  v = Trim(v, kBlanksAndLineEnds);
  if (v.empty() || v.size() > 18) return -1;
  int64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

long ParseStatus(std::string_view line) {
  const std::size_t sp = line.find(' ');
  if (sp == std::string_view::npos || line.size() < sp + 4) return 0;
  long code = 0;
  for (std::size_t i = sp + 1; i < sp + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextDeleter {
  void operator()(char* p) const { curl_free(p); }
};

// `location` resolved against `base`; nothing when either is not a URL.
std::optional<std::string> Resolve(const std::string& base, const std::string& location) {
  const std::unique_ptr<CURLU, CurlUrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  char* url = nullptr;
  const bool ok = curl_url_get(u.get(), CURLUPART_URL, &url, 0) == CURLUE_OK;
  const std::unique_ptr<char, CurlTextDeleter> urlText(url);
  if (!ok) return std::nullopt;
  return std::string(url);
}

// The URL as the request sends it. libcurl refuses a blank in a URL, where WinHTTP sends it as
// %20 and the list's file names may hold one; every other byte libcurl takes as it is (and
// sends those above 0x7F as %xx itself).
std::string RequestUrl(std::string_view url) {
  std::string sent;
  sent.reserve(url.size());
  for (const char c : url) sent += c == ' ' ? std::string_view("%20") : std::string_view(&c, 1);
  return sent;
}

}  // namespace

struct TCurlHttpClient::Transfer {
  TStream* stream = nullptr;
  THttpResponseInfo* response = nullptr;  // filled in before the body starts
  bool head = false;
  bool follow = false;  // a redirect is followed, not refused
  // The response being read; a 1xx interim response is replaced by the next one.
  long status = 0;
  std::string statusLine;
  bool location = false;
  std::string locationValue;
  bool redirect = false;  // the final response is a redirect to follow
  int64_t contentLength = -1;
  std::string contentRange;
  std::string etag;
  std::string lastModified;
  std::string date;
  bool refused = false;   // a final response that is not a plain 2xx: its body is never read
  bool accepted = false;  // a GET's final response is a plain 2xx: its body is coming
  bool begun = false;     // the work-begin event has fired
  int64_t received = 0;
  TWorkPace pace{GetTickCount()};
  // The body waits until a work event has reported the block that came before: libcurl
  // would otherwise go on reading for as long as the socket has data, and the event loop
  // would wait for all of it.
  bool paused = false;
  // Wakes the window's event loop from the thread that made room in a busy stream.
  std::function<void()> wake;
  CURLcode result = CURLE_OK;
  std::exception_ptr error;  // thrown by the stream or an event handler

  bool Accepted() const { return status >= 200 && status < 300 && !location; }
  void OnHeaderLine(std::string_view line);
  void OnFinalHeaders();
  // A GET that still expects a body and has been quiet for a while owes a work event.
  bool Stalled() const { return !head && !refused && pace.Quiet(GetTickCount()); }
  // The stream would wait for the disk or a worker: the body waits instead, and the window
  // goes on taking its events.
  bool StreamBusy() const { return stream && stream->Busy(wake); }
  // Under a rate cap, the body is ahead of it and waits (the stall check's timer wakes the
  // wait that ends it). The cap is kept here rather than by libcurl, whose own limit can
  // leave a paused transfer waiting for ever.
  int64_t maxRate = 0;  // bytes per second; 0: none
  uint32_t startTick = 0;
  bool OverRate() const {
    return maxRate > 0 && received * 1000 > maxRate * int64_t{GetTickCount() - startTick};
  }
  bool HasNews() const { return (accepted && !begun) || received > pace.Reported() || Stalled(); }
  THttpResponseInfo Summary() const {
    return {contentLength, status, statusLine, contentRange, etag, lastModified, date};
  }
};

void TCurlHttpClient::Transfer::OnFinalHeaders() {
  *response = Summary();
  if (!Accepted()) {
    redirect = FollowsRedirect(follow, status, location);
    refused = true;  // a redirect's own body is not wanted either
    return;
  }
  accepted = !head;
}

void TCurlHttpClient::Transfer::OnHeaderLine(std::string_view line) {
  if (StartsWithIgnoringAsciiCase(line, "HTTP/")) {
    status = ParseStatus(line);
    statusLine = std::string(Trim(line, kBlanksAndLineEnds));
    location = false;
    locationValue.clear();
    contentLength = -1;
    contentRange.clear();
    etag.clear();
    lastModified.clear();
    date.clear();
  } else if (StartsWithIgnoringAsciiCase(line, "ETag:")) {
    etag = std::string(Trim(line.substr(5), kBlanksAndLineEnds));
  } else if (StartsWithIgnoringAsciiCase(line, "Last-Modified:")) {
    lastModified = std::string(Trim(line.substr(14), kBlanksAndLineEnds));
  } else if (StartsWithIgnoringAsciiCase(line, "Date:")) {
    date = std::string(Trim(line.substr(5), kBlanksAndLineEnds));
  } else if (StartsWithIgnoringAsciiCase(line, "Content-Range:")) {
    contentRange = std::string(Trim(line.substr(14), kBlanksAndLineEnds));
  } else if (StartsWithIgnoringAsciiCase(line, "Content-Length:")) {
    contentLength = ParseContentLength(line.substr(15));
  } else if (StartsWithIgnoringAsciiCase(line, "Location:")) {
    location = true;
    locationValue = std::string(Trim(line.substr(9), kBlanksAndLineEnds));
  } else if (Trim(line, kBlanksAndLineEnds).empty() && status >= 200) {
    OnFinalHeaders();
  }
}

size_t TCurlHttpClient::OnHeader(char* data, size_t size, size_t count, void* transfer) {
  auto& t = *static_cast<Transfer*>(transfer);
  const size_t n = size * count;
  try {
    t.OnHeaderLine(std::string_view(data, n));
  } catch (...) {
    t.error = std::current_exception();
    return 0;
  }
  // Stopping here keeps an error response's body off the wire and out of the stream.
  return t.refused ? 0 : n;
}

size_t TCurlHttpClient::OnBody(char* data, size_t size, size_t count, void* transfer) {
  auto& t = *static_cast<Transfer*>(transfer);
  const size_t n = size * count;
  if (t.refused || !t.stream) return 0;
  const int64_t pending = t.received - t.pace.Reported();
  if ((pending > 0 && pending + static_cast<int64_t>(n) > kReceiveBufferSize) || t.StreamBusy() ||
      t.OverRate()) {
    t.paused = true;  // libcurl keeps this piece and hands it over again when resumed
    return CURL_WRITEFUNC_PAUSE;
  }
  try {
    t.stream->Write(data, n);
    t.received += static_cast<int64_t>(n);
  } catch (...) {
    t.error = std::current_exception();
    return 0;
  }
  return n;
}

TCurlHttpClient::TCurlHttpClient() : TCurlHttpClient(nullptr) {}

TCurlHttpClient::TCurlHttpClient(std::shared_ptr<TCookieStore> cookies)
    : curl_(std::make_unique<CurlHolder>(std::move(cookies))),
      dispatcher_(QAbstractEventDispatcher::instance()) {}

TCurlHttpClient::~TCurlHttpClient() = default;

void TCurlHttpClient::Head(const std::string& url) {
  Perform(url, true, nullptr);
}

void TCurlHttpClient::Get(const std::string& url, TStream& stream) {
  Perform(url, false, &stream);
}

void TCurlHttpClient::Disconnect() {
  if (inTransfer_) {
    abort_ = true;  // the waiting request stops as soon as this event handler has returned
    return;
  }
  curl_->reconnect();
  if (OnStatus) OnStatus(0, "Disconnected.");
}

void TCurlHttpClient::Interrupt() {
  interrupted_ = true;
  if (dispatcher_) dispatcher_->wakeUp();  // a request waiting for events looks again
}

void TCurlHttpClient::Configure(Transfer& t, const std::string& url, bool head) {
  CURL* c = curl_->handle();
  std::vector<std::string> headers = {"Content-Type: " + Request.ContentType,
                                      "Accept: " + Request.Accept,
                                      "User-Agent: " + Request.UserAgent};
  for (std::string& line : ConditionalHeaderLines(Request, head))
    headers.push_back(std::move(line));
  curl_->setHeaders(headers.data(), headers.size());
  // The fragment is the reader's alone: never sent, whatever the client would do with it.
  const std::string sent = RequestUrl(WithoutFragment(url));
  curl_easy_setopt(c, CURLOPT_URL, sent.c_str());  // libcurl keeps its own copy
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one request each, so that every hop is checked and logged.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  ConfigureProxy();
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE,
                   MaxRecvSpeed > 0
                       ? std::clamp(static_cast<long>(MaxRecvSpeed / kCappedReadsPerSecond),
                                    kMinReceiveBufferSize, kReceiveBufferSize)
                       : kReceiveBufferSize);
  // libcurl's defaults, stated so that no later change can loosen them unseen.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!CAFile.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, CAFile.c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);  // the system's directory of CAs is not read
  }
  if (head) {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  const std::string range = std::to_string(Request.RangeFrom) + "-";
  curl_easy_setopt(c, CURLOPT_RANGE, !head && Request.RangeFrom > 0 ? range.c_str() : nullptr);
  // A HEAD reads no body, so its length is ours to read: a bad value then means "unknown"
  // instead of failing the request.
  curl_easy_setopt(c, CURLOPT_IGNORE_CONTENT_LENGTH, head ? 1L : 0L);
  // Less than a byte a second for that long counts as no byte at all.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, ReadTimeout > 0 ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, ReadTimeout > 0 ? (ReadTimeout + 999L) / 1000L : 0L);
  // 0 is libcurl's own limit on connecting; a proxy's CONNECT and the TLS handshake count in.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   ReadTimeout > 0 ? static_cast<long>(ReadTimeout) : 0L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &TCurlHttpClient::OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &TCurlHttpClient::OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
}

void TCurlHttpClient::ConfigureProxy() {
  CURL* c = curl_->handle();
  switch (Proxy.kind) {
    case THttpProxy::TKind::Environment:
      curl_easy_setopt(c, CURLOPT_PROXY, nullptr);  // libcurl reads http_proxy and its kin
      curl_easy_setopt(c, CURLOPT_NOPROXY, nullptr);
      break;
    case THttpProxy::TKind::Direct:
      curl_easy_setopt(c, CURLOPT_PROXY, "");  // also ignores http_proxy and its kin
      curl_easy_setopt(c, CURLOPT_NOPROXY, nullptr);
      break;
    case THttpProxy::TKind::Url:
      curl_easy_setopt(c, CURLOPT_PROXY, Proxy.url.c_str());
      curl_easy_setopt(c, CURLOPT_NOPROXY, "");  // no_proxy in the environment does not apply
      break;
  }
  // The proxy's answer to CONNECT is not the server's: it never reaches the header handler.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

void TCurlHttpClient::Report(Transfer& t) {
  if (t.accepted && !t.begun) {
    t.begun = true;
    t.pace.Fired(GetTickCount(), t.pace.Reported());
    if (OnWorkBegin) OnWorkBegin(TWorkMode::Read, TWorkPace::BeginTotal(t.contentLength));
    if (abort_) return;
  }
  if (t.received > t.pace.Reported() || t.Stalled()) {
    t.pace.Fired(GetTickCount(), t.received);
    if (OnWork) OnWork(TWorkMode::Read, t.received);
  }
}

void TCurlHttpClient::Run(Transfer& t) {
  CurlLoop loop(curl_->multi(), curl_->handle());
  QTimer stallCheck;  // wakes the wait below, so a quiet GET still fires its work events
  if (!t.head) stallCheck.start(static_cast<int>(TWorkPace::kLookMs));
  t.result = CURLE_ABORTED_BY_CALLBACK;
  try {
    while (!abort_) {
      if (interrupted_) {
        abort_ = true;
      } else if (t.HasNews()) {
        Report(t);  // its handlers may let events through, which may end the transfer
      } else if (t.paused && !t.StreamBusy() && !t.OverRate()) {
        t.paused = false;
        // Hands the kept piece over at once and reads on at the loop's next turn. A piece
        // the stream refuses fails only this call, not the transfer: end it here.
        const CURLcode rc = curl_easy_pause(curl_->handle(), CURLPAUSE_CONT);
        if (rc != CURLE_OK || t.error) {
          t.result = rc != CURLE_OK ? rc : CURLE_WRITE_ERROR;
          return;
        }
      } else if (loop.Result()) {
        t.result = *loop.Result();
        return;
      } else {
        // Each turn hands libcurl its socket and timer events and the window its own events.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        loop.Collect();
      }
    }
  } catch (...) {
    t.error = std::current_exception();
  }
}

void TCurlHttpClient::Perform(const std::string& url, bool head, TStream* stream) {
  FollowRedirects(RequestMethod(head), url,
                  [&](const std::string& at) { return PerformOnce(at, head, stream); });
}

std::optional<std::string> TCurlHttpClient::PerformOnce(const std::string& url, bool head,
                                                        TStream* stream) {
  const std::string method = RequestMethod(head);
  if (inTransfer_) throw Failure(BusyText(method, url));
  Transfer t;
  t.stream = stream;
  t.response = &Response;
  t.head = head;
  t.follow = HandleRedirects;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  t.wake = [dispatcher] {
    if (dispatcher) dispatcher->wakeUp();  // safe from any thread
  };
  Response = THttpResponseInfo{};
  if (interrupted_) throw Failure(CancelledText(method, url));
  abort_ = false;
  curl_->errorBuffer()[0] = '\0';
  Configure(t, url, head);
  t.pace = TWorkPace(GetTickCount());
  t.maxRate = MaxRecvSpeed;
  t.startTick = GetTickCount();
  {
    FlagScope busy(inTransfer_);
    Run(t);
  }
  Response = t.Summary();
  if (t.error) std::rethrow_exception(t.error);
  // A transfer stopped by Disconnect ends normally with what has arrived; stopped before any
  // response came, it has nothing to deliver.
  if (abort_ && t.Accepted()) return std::nullopt;
  if (abort_) throw Failure(CancelledText(method, url));
  if (t.redirect)
    return TakeRedirect(method, url, t.status, t.statusLine, t.locationValue,
                        Resolve(RequestUrl(url), t.locationValue));
  if (t.status && !t.Accepted())
    throw Failure(AnswerRefusedText(method, url, t.status, t.statusLine, t.location));
  const CURLcode rc = t.result;
  if (rc != CURLE_OK) {
    const char* detail = curl_->errorBuffer()[0] ? curl_->errorBuffer() : curl_easy_strerror(rc);
    long connectCode = 0;
    curl_easy_getinfo(curl_->handle(), CURLINFO_HTTP_CONNECTCODE, &connectCode);
    throw Failure(TransportFailureText(method, url, ProxyConnectText(connectCode) + detail));
  }
  if (!t.Accepted()) throw Failure(TransportFailureText(method, url, "no valid HTTP response"));
  return std::nullopt;
}
