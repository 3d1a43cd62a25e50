// The worker's side of a request: send, read the response, hand over the body.
#include "platform/win32/http/WinHttpExchange.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/win32/http/WinHttpAuth.h"
#include "platform/win32/http/WinHttpUrl.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"

namespace win32 {

namespace {

constexpr DWORD kMaxRedirects = 5;
constexpr std::size_t kBlock = 64 * 1024;

std::string VerbName(const wchar_t* verb) {
  return Utf16ToUtf8(verb);
}

// `what` failed on the way to the server: through a proxy, the proxy is where it failed.
std::string Via(const TRequestPlan& plan, const std::string& what) {
  if (plan.proxy.empty()) return what;
  return (what.empty() ? "" : what + " ") + "through the proxy " + plan.proxy;
}

void SetDword(HINTERNET request, DWORD option, DWORD value, const char* what) {
  if (!WinHttpSetOption(request, option, &value, sizeof value)) ThrowLastError(what);
}

// The stall limit for every wait, the response's headers included (0 waits for ever). Wine 8
// keeps to none of them while the headers are awaited, so the caller watches too.
void SetTimeLimits(HINTERNET request, unsigned stallSeconds) {
  const int limit = static_cast<int>(stallSeconds * 1000);
  if (!WinHttpSetTimeouts(request, 0, limit, limit, limit))
    ThrowLastError("cannot set the time limits");
  SetDword(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, limit ? limit : INFINITE,
           "cannot set the response time limit");
}

// With a CA file, WinHTTP is told to let an unknown authority pass (it still checks the host
// name and the dates), and the chain is then checked against the file's authorities alone.
void TrustOnlyTheCaFile(HINTERNET request) {
  SetDword(request, WINHTTP_OPTION_SECURITY_FLAGS, SECURITY_FLAG_IGNORE_UNKNOWN_CA,
           "cannot set the certificate checks");
}

// Checked once the connection stands and again after any redirect, before any byte of the
// response counts. The request itself (its URL and cookies) has gone out by then.
void CheckServer(HINTERNET request, const TCaBundle& bundle) {
  PCCERT_CONTEXT server = nullptr;
  DWORD size = sizeof server;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size))
    ThrowLastError("no server certificate");
  const TCertContext owned(server);
  const std::string refusal = bundle.Refusal(server);
  if (!refusal.empty())
    throw TWin32Error("untrusted certificate: " + refusal, ERROR_WINHTTP_SECURE_INVALID_CA);
}

// Redirects only where asked, and then never from https to http.
void SetRedirects(HINTERNET request, bool follow) {
  if (!follow) {
    SetDword(request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS,
             "cannot turn redirects off");
    return;
  }
  SetDword(request, WINHTTP_OPTION_REDIRECT_POLICY,
           WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP, "cannot set the redirect policy");
  SetDword(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, kMaxRedirects,
           "cannot limit redirects");
}

// A header as text, or empty when the response has none.
std::wstring Header(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    return {};
  text.resize(size / sizeof(wchar_t));
  return text;
}

// Digits only, as a length must be; anything else counts as no length.
long long ParseLength(const std::string& text) {
  long long value = -1;
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

THttpResponse ReadResponse(HINTERNET request) {
  THttpResponse response;
  const std::string code = Utf16ToUtf8(Header(request, WINHTTP_QUERY_STATUS_CODE));
  response.status = static_cast<unsigned>(std::max(0LL, ParseLength(code)));
  response.statusLine = Utf16ToUtf8(Header(request, WINHTTP_QUERY_VERSION)) + " " + code + " " +
                        Utf16ToUtf8(Header(request, WINHTTP_QUERY_STATUS_TEXT));
  response.contentLength = ParseLength(Utf16ToUtf8(Header(request, WINHTTP_QUERY_CONTENT_LENGTH)));
  response.location = Utf16ToUtf8(Header(request, WINHTTP_QUERY_LOCATION));
  response.contentRange = Utf16ToUtf8(Header(request, WINHTTP_QUERY_CONTENT_RANGE));
  response.etag = Utf16ToUtf8(Header(request, WINHTTP_QUERY_ETAG));
  response.lastModified = Utf16ToUtf8(Header(request, WINHTTP_QUERY_LAST_MODIFIED));
  response.date = Utf16ToUtf8(Header(request, WINHTTP_QUERY_DATE));
  return response;
}

// Hands one block over unless the caller has cancelled; false stops the transfer.
bool HandOver(TExchange& x, const TRequestPlan& plan, std::string_view block, long long total) {
  const std::lock_guard handOver(x.handOver);
  {
    const std::lock_guard lock(x.mutex);
    if (x.cancelled) return false;
    x.result.received += block.size();
    x.lastActivity = GetTickCount64();
  }
  if (!plan.sink(block)) return false;
  if (plan.progress) plan.progress(x.result.received, total);
  return true;
}

bool Cancelled(TExchange& x) {
  const std::lock_guard lock(x.mutex);
  return x.cancelled;
}

// Waits, in slices short enough for a cancel, until `received` bytes are due at the cap.
void Pace(TExchange& x, unsigned long long cap, unsigned long long received, ULONGLONG start) {
  if (cap == 0) return;
  const ULONGLONG due = start + received * 1000 / cap;
  for (ULONGLONG now = GetTickCount64(); now < due && !Cancelled(x); now = GetTickCount64())
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(due - now, 20)));
}

void ReadBody(TExchange& x, HINTERNET request, const THttpSettings& settings,
              const TRequestPlan& plan) {
  const long long total = x.result.response.contentLength;
  const std::size_t block =
      settings.maxBytesPerSecond
          ? std::clamp<std::size_t>(settings.maxBytesPerSecond / 10, 1, kBlock)
          : kBlock;
  std::vector<char> buffer(block);
  const ULONGLONG start = GetTickCount64();
  unsigned long long received = 0;
  for (;;) {
    // Only what has arrived: Wine's WinHttpReadData would wait to fill the whole buffer, and a
    // block that waits holds back its progress and a cancel from the caller.
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available))
      ThrowLastError(Via(plan, "cannot read the body"));
    if (available == 0) return;
    const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
    DWORD read = 0;
    if (!WinHttpReadData(request, buffer.data(), want, &read))
      ThrowLastError(Via(plan, "cannot read the body"));
    if (read == 0) return;
    if (!HandOver(x, plan, std::string_view(buffer.data(), read), total)) {
      if (Cancelled(x)) return;
      throw TWin32Error("the body was refused after " + std::to_string(received + read) + " bytes",
                        ERROR_CANCELLED);
    }
    received += read;
    Pace(x, settings.maxBytesPerSecond, received, start);
  }
}

HINTERNET OpenRequest(TExchange& x, HINTERNET connection, const TWinHttpUrl& url,
                      const TRequestPlan& plan) {
  HINTERNET request = WinHttpOpenRequest(connection, plan.verb, url.pathAndQuery.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         url.secure ? WINHTTP_FLAG_SECURE : 0);
  if (!request) ThrowLastError("cannot open the request");
  const std::lock_guard lock(x.mutex);
  x.request = TWinHttpHandle(request);
  if (x.cancelled) x.request.Reset();
  return x.cancelled ? nullptr : request;
}

// Sends the request and waits for its response's headers; a challenge for credentials that
// the addresses hold is answered once per target, and the request sent again.
void SendAndReceive(TExchange& x, HINTERNET request, const TWinHttpUrl& url,
                    const THttpSettings& settings, const TRequestPlan& plan) {
  // After a redirect WinHTTP followed, the server may be another host: it gets none.
  TChallengeAnswers answers(settings.followRedirects ? std::nullopt : url.credentials,
                            ProxyCredentials(settings.proxy));
  const TCaBundle* bundle = url.secure ? plan.caBundle.get() : nullptr;
  const std::wstring& headers = plan.extras.headers;
  // The extra headers stay on the request when it is sent again.
  for (bool first = true;; first = false) {
    if (!WinHttpSendRequest(
            request, first && !headers.empty() ? headers.c_str() : WINHTTP_NO_ADDITIONAL_HEADERS,
            first ? static_cast<DWORD>(headers.size()) : 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
      ThrowLastError(Via(plan, ""));
    if (bundle) CheckServer(request, *bundle);
    if (!WinHttpReceiveResponse(request, nullptr)) ThrowLastError(Via(plan, ""));
    if (bundle) CheckServer(request, *bundle);
    {
      const std::lock_guard lock(x.mutex);
      x.lastActivity = GetTickCount64();
    }
    const std::string code = Utf16ToUtf8(Header(request, WINHTTP_QUERY_STATUS_CODE));
    if (Cancelled(x) || !answers.Answer(request, static_cast<unsigned>(ParseLength(code)))) return;
  }
}

void Exchange(TExchange& x, HINTERNET session, const THttpSettings& settings,
              const TRequestPlan& plan) {
  const TWinHttpUrl url = SplitUrl(plan.url);
  const TWinHttpHandle connection(WinHttpConnect(session, url.host.c_str(), url.port, 0));
  if (!connection) ThrowLastError("cannot connect");
  const HINTERNET request = OpenRequest(x, connection.Get(), url, plan);
  if (!request) return;
  SetRedirects(request, settings.followRedirects);
  SetTimeLimits(request, settings.stallSeconds);
  if (url.secure && plan.caBundle) TrustOnlyTheCaFile(request);
  SendAndReceive(x, request, url, settings, plan);
  const THttpResponse response = ReadResponse(request);
  {
    const std::lock_guard lock(x.mutex);
    x.result.response = response;
    x.lastActivity = GetTickCount64();
  }
  if (plan.extras.onResponse && !Cancelled(x)) plan.extras.onResponse(response);
  if (plan.sink && response.status >= 200 && response.status < 300)
    ReadBody(x, request, settings, plan);
}

void Finish(TExchange& x, THttpOutcome outcome, std::string error) {
  const std::lock_guard lock(x.mutex);
  x.request.Reset();
  x.result.outcome = outcome;
  x.result.error = std::move(error);
  x.finished = true;
  x.changed.notify_all();
}

}  // namespace

std::string RequestName(const TRequestPlan& plan) {
  return VerbName(plan.verb) + " " + plan.url;
}

void RunExchange(TExchange& exchange, std::shared_ptr<TWinHttpHandle> session,
                 const THttpSettings& settings, const TRequestPlan& plan) {
  try {
    Exchange(exchange, session->Get(), settings, plan);
    Finish(exchange, THttpOutcome::Completed, {});
  } catch (const std::exception& e) {
    Finish(exchange, THttpOutcome::Failed, RequestName(plan) + ": " + e.what());
  }
}

void AbandonExchange(TExchange& exchange, std::string error) {
  const std::lock_guard lock(exchange.mutex);
  if (exchange.finished) return;
  exchange.cancelled = true;
  exchange.request.Reset();
  exchange.result.outcome = THttpOutcome::Failed;
  exchange.result.error = std::move(error);
  exchange.changed.notify_all();
}

void CancelExchange(TExchange& exchange) {
  const std::lock_guard lock(exchange.mutex);
  if (exchange.finished) return;
  exchange.cancelled = true;
  exchange.request.Reset();
  exchange.changed.notify_all();
}

}  // namespace win32
