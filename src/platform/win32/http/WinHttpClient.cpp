// HEAD and GET for the engine on WinHTTP, with the caller's thread kept responsive.
#include "platform/win32/http/WinHttpClient.h"

#include <thread>

#include "core/HttpFailureText.h"
#include "core/RedirectPolicy.h"
#include "core/WorkPace.h"
#include "engine/ConditionalRequest.h"
#include "platform/win32/http/RedirectTarget.h"
#include "platform/win32/system/Utf16.h"

namespace {

// How long the caller sleeps between looks when nothing wakes it: a Disconnect from a message
// handler is seen within this, and a work event that is due is not late by more.
constexpr DWORD kLookIntervalMs = TWorkPace::kLookMs;

bool Accepted(const win32::THttpResponse& r) {
  return r.status >= 200 && r.status < 300 && r.location.empty();
}

}  // namespace

struct TWinHttpClient::TTransfer {
  std::string method;  // "HEAD " or "GET "
  std::string url;
  std::optional<win32::THttpResponse> response;
  std::optional<win32::THttpResult> result;
  int64_t received = 0;
  bool begun = false;
  bool stopped = false;
  TWorkPace pace{GetTickCount()};
};

win32::THttpSettings TWinHttpClient::Settings() const {
  win32::THttpSettings s;
  s.userAgent = Request.UserAgent;
  switch (Proxy.kind) {
    case THttpProxy::TKind::Environment:
      s.proxy.clear();
      break;
    case THttpProxy::TKind::Direct:
      s.proxy = "DIRECT";
      break;
    case THttpProxy::TKind::Url:
      s.proxy = Proxy.url;
      break;
  }
  s.followRedirects = false;  // followed here, so each hop is checked and reported
  s.stallSeconds = ReadTimeout > 0 ? static_cast<unsigned>((ReadTimeout + 999) / 1000) : 0;
  s.maxBytesPerSecond = MaxRecvSpeed > 0 ? static_cast<unsigned long long>(MaxRecvSpeed) : 0;
  s.caFile = CAFile;
  return s;
}

win32::TRequestExtras TWinHttpClient::Extras(const std::shared_ptr<TBodyQueue>& queue,
                                             bool head) const {
  std::string headers = "Accept: " + Request.Accept + "\r\n";
  if (!Request.ContentType.empty()) headers += "Content-Type: " + Request.ContentType + "\r\n";
  if (Request.RangeFrom > 0)
    headers += "Range: bytes=" + std::to_string(Request.RangeFrom) + "-\r\n";
  for (const std::string& line : ConditionalHeaderLines(Request, head)) headers += line + "\r\n";
  return {Utf8ToUtf16(headers),
          [queue](const win32::THttpResponse& response) { queue->PutResponse(response); }};
}

// A session that cannot be opened, or whose CA file cannot be read, fails the request.
std::shared_ptr<const win32::TWinHttpSession> TWinHttpClient::Session(const TTransfer& t) const {
  try {
    if (auto ready = sessions_->WithoutScript(Settings())) return ready;
  } catch (const std::exception& e) {
    throw Failure(t.method + t.url + ": " + e.what());
  }
  return SessionPickedByScript(t);
}

// The user's proxy script may keep its pick waiting: it is made on a thread of its own while
// this one dispatches its messages, and a cancel stops the wait at once.
std::shared_ptr<const win32::TWinHttpSession> TWinHttpClient::SessionPickedByScript(
    const TTransfer& t) const {
  struct TPick {
    TWakeEvent done;
    std::shared_ptr<const win32::TWinHttpSession> session;
    std::string error;
  };
  auto pick = std::make_shared<TPick>();
  std::thread([pick, sessions = sessions_, settings = Settings(), url = t.url] {
    try {
      pick->session = sessions->For(settings, url);
    } catch (const std::exception& e) {
      pick->error = e.what();
    }
    pick->done.Set();  // the waiter reads the pick only after this
  }).detach();
  while (!WaitDispatching(pick->done.Get(), kLookIntervalMs))
    if (interrupted_ || disconnect_) throw Failure(CancelledText(t.method, t.url));
  if (!pick->session) throw Failure(t.method + t.url + ": " + pick->error);
  return pick->session;
}

void TWinHttpClient::Head(const std::string& url) {
  Perform(url, nullptr);
}

void TWinHttpClient::Get(const std::string& url, TStream& stream) {
  Perform(url, &stream);
}

void TWinHttpClient::Disconnect() {
  disconnect_ = true;
}

void TWinHttpClient::Interrupt() {
  interrupted_ = true;
  const std::lock_guard lock(currentMutex_);
  if (queue_) queue_->Stop();
  if (current_) current_->Cancel();
  if (queue_) SetEvent(queue_->WakeHandle());
}

void TWinHttpClient::Perform(const std::string& url, TStream* stream) {
  FollowRedirects(RequestMethod(!stream), url,
                  [&](const std::string& at) { return PerformOnce(at, stream); });
}

// Hands the worker's news to the stream and the handlers, on this thread.
void TWinHttpClient::Deliver(TTransfer& t, TStream* stream) {
  if (auto response = queue_->TakeResponse()) {
    t.response = response;
    Response.ResponseCode = static_cast<long>(response->status);
    Response.ResponseText = response->statusLine;
    Response.ContentLength = response->contentLength;
    Response.ContentRange = response->contentRange;
    Response.ETag = response->etag;
    Response.LastModified = response->lastModified;
    Response.Date = response->date;
  }
  if (stream && t.response && Accepted(*t.response) && !t.begun) {
    t.begun = true;
    if (OnWorkBegin) OnWorkBegin(TWorkMode::Read, TWorkPace::BeginTotal(t.response->contentLength));
  }
  bool news = false;
  for (const std::string& block : queue_->TakeBlocks()) {
    stream->Write(block.data(), block.size());
    t.received += static_cast<int64_t>(block.size());
    news = true;
  }
  if (stream && (news || t.pace.Due(GetTickCount(), t.received))) {
    t.pace.Fired(GetTickCount(), t.received);
    if (OnWork) OnWork(TWorkMode::Read, t.received);
  }
}

// Waits for the worker, dispatching messages, until it ends or a handler stops it.
void TWinHttpClient::Pump(TTransfer& t, TStream* stream) {
  while (!t.result) {
    WaitDispatching(queue_->WakeHandle(), kLookIntervalMs);
    if (!disconnect_ && !interrupted_) Deliver(t, stream);
    if (disconnect_ || interrupted_) {
      t.stopped = true;
      queue_->Stop();
      current_->Cancel();
      return;
    }
    t.result = queue_->TakeEnd();
  }
}

std::optional<std::string> TWinHttpClient::PerformOnce(const std::string& url, TStream* stream) {
  TTransfer t;
  t.method = RequestMethod(!stream);
  t.url = url;
  Response = THttpResponseInfo{};
  if (interrupted_) throw Failure(CancelledText(t.method, url));
  disconnect_ = false;
  auto queue = std::make_shared<TBodyQueue>();
  auto client =
      std::make_shared<win32::TWinHttpRequests>(win32::TWinHttpRequests::TShared{Session(t)});
  {
    const std::lock_guard lock(currentMutex_);
    queue_ = queue;
    current_ = client;
  }
  std::thread worker([client, queue, url, extras = Extras(queue, !stream),
                      body = stream != nullptr] {
    queue->PutEnd(body
                      ? client->Get(
                            url, [queue](std::string_view block) { return queue->PutBlock(block); },
                            {}, extras)
                      : client->Head(url, extras));
  });
  std::exception_ptr error;
  try {
    Pump(t, stream);
  } catch (...) {
    error = std::current_exception();
    queue->Stop();
    client->Cancel();
  }
  worker.join();
  {
    const std::lock_guard lock(currentMutex_);
    queue_.reset();
    current_.reset();
  }
  if (error) std::rethrow_exception(error);
  // Stopped by Disconnect, a GET keeps what arrived of an accepted body; nothing else does.
  if (t.stopped && stream && t.response && Accepted(*t.response)) return std::nullopt;
  if (t.stopped) throw Failure(CancelledText(t.method, url));
  if (t.result->outcome != win32::THttpOutcome::Completed)
    throw Failure(t.result->error);  // it names the request already
  const win32::THttpResponse& r = t.result->response;
  const long status = static_cast<long>(r.status);
  if (FollowsRedirect(HandleRedirects, status, !r.location.empty()))
    return TakeRedirect(t.method, url, status, r.statusLine, r.location,
                        ResolveLocation(url, r.location));
  if (!Accepted(r))
    throw Failure(AnswerRefusedText(t.method, url, status, r.statusLine, !r.location.empty()));
  return std::nullopt;
}
