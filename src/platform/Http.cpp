#include "platform/Http.h"

#include <cctype>
#include <exception>
#include <string_view>

#include "FlagScope.h"
#include "platform/CurlHolder.h"
#include "platform/Ticks.h"

namespace {

// Large enough that a fast transfer costs few callbacks, and so few work events that
// repainting the window stays a small part of it; small enough to keep memory flat.
constexpr long kReceiveBufferSize = 1024 * 1024;
// While a body stalls, the work event still fires this often so the window stays responsive.
constexpr uint32_t kStallWorkIntervalMs = 500;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// A Content-Length value: decimal digits only, else -1 (absent, negative, text, or too large).
int64_t ParseContentLength(std::string_view v) {
  v = Trim(v);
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

}  // namespace

struct TIdHTTP::Transfer {
  TIdHTTP* self = nullptr;
  TStream* stream = nullptr;
  bool head = false;
  // The response being read; a 1xx interim response is replaced by the next one.
  long status = 0;
  std::string statusLine;
  bool location = false;
  int64_t contentLength = -1;
  bool refused = false;  // a final response that is not a plain 2xx: its body is never read
  int64_t received = 0;
  int64_t reported = 0;  // the count the last work event carried
  uint32_t lastWorkTick = 0;
  std::exception_ptr error;  // thrown by the stream or an event handler

  bool Accepted() const { return status >= 200 && status < 300 && !location; }
  void FireWork();
};

void TIdHTTP::Transfer::FireWork() {
  lastWorkTick = GetTickCount();
  reported = received;
  if (self->OnWork) self->OnWork(TWorkMode::Read, received);
}

namespace {

using Transfer = TIdHTTP::Transfer;

void OnFinalHeaders(Transfer& t) {
  if (!t.Accepted()) {
    t.refused = true;
    return;
  }
  if (t.head) return;
  t.lastWorkTick = GetTickCount();
  if (t.self->OnWorkBegin)
    t.self->OnWorkBegin(TWorkMode::Read, t.contentLength > 0 ? t.contentLength : 0);
}

void OnHeaderLine(Transfer& t, std::string_view line) {
  if (StartsWithNoCase(line, "HTTP/")) {
    t.status = ParseStatus(line);
    t.statusLine = std::string(Trim(line));
    t.location = false;
    t.contentLength = -1;
  } else if (StartsWithNoCase(line, "Content-Length:")) {
    t.contentLength = ParseContentLength(line.substr(15));
  } else if (StartsWithNoCase(line, "Location:")) {
    t.location = true;
  } else if (Trim(line).empty() && t.status >= 200) {
    OnFinalHeaders(t);
  }
}

size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  try {
    OnHeaderLine(t, std::string_view(data, n));
  } catch (...) {
    t.error = std::current_exception();
    return 0;
  }
  // Stopping here keeps an error response's body off the wire and out of the stream.
  return t.refused ? 0 : n;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t.refused || !t.stream) return 0;
  try {
    t.stream->Write(data, n);
    t.received += static_cast<int64_t>(n);
    // libcurl hands each received block over in pieces of at most CURL_MAX_WRITE_SIZE; one
    // event per block is enough, and the progress callback reports a block's last piece.
    if (t.received - t.reported >= kReceiveBufferSize) t.FireWork();
  } catch (...) {
    t.error = std::current_exception();
    return 0;
  }
  return t.self->Aborting() ? 0 : n;
}

int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  try {
    // A GET keeps the window responsive while the server is silent, before its headers as
    // well as inside its body, so a cancel works against a server that never answers.
    if (!t.head && !t.refused && !t.self->Aborting() &&
        (t.received > t.reported || GetTickCount() - t.lastWorkTick >= kStallWorkIntervalMs))
      t.FireWork();
  } catch (...) {
    t.error = std::current_exception();
    return 1;
  }
  return t.self->Aborting() ? 1 : 0;
}

}  // namespace

TIdHTTP::TIdHTTP() : curl_(std::make_unique<CurlHolder>()) {}

TIdHTTP::~TIdHTTP() = default;

void TIdHTTP::Head(const std::string& url) {
  Perform(url, true, nullptr);
}

void TIdHTTP::Get(const std::string& url, TStream& stream) {
  Perform(url, false, &stream);
}

void TIdHTTP::Disconnect() {
  if (inTransfer_) {
    abort_ = true;  // the running transfer stops at its next callback
    return;
  }
  curl_->reconnect();
  if (OnStatus) OnStatus(0, "Disconnected.");
}

void TIdHTTP::Configure(Transfer& t, const std::string& url, bool head) {
  CURL* c = curl_->handle();
  const std::string headers[] = {"Content-Type: " + Request.ContentType,
                                 "Accept: " + Request.Accept, "User-Agent: " + Request.UserAgent};
  curl_->setHeaders(headers, std::size(headers));
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, HandleRedirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // also ignores http_proxy and its kin
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  if (head) {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  // A HEAD reads no body, so its length is ours to read: a bad value then means "unknown"
  // instead of failing the request.
  curl_easy_setopt(c, CURLOPT_IGNORE_CONTENT_LENGTH, head ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, ReadTimeout > 0 ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, ReadTimeout > 0 ? (ReadTimeout + 999L) / 1000L : 0L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, HeaderCallback);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteCallback);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
}

void TIdHTTP::Perform(const std::string& url, bool head, TStream* stream) {
  const char* method = head ? "HEAD " : "GET ";
  if (inTransfer_) throw EIdHTTPError(method + url + ": the client is busy with another request");
  Transfer t;
  t.self = this;
  t.stream = stream;
  t.head = head;
  Response = TIdHTTPResponse{};
  abort_ = false;
  curl_->errorBuffer()[0] = '\0';
  Configure(t, url, head);
  t.lastWorkTick = GetTickCount();
  CURLcode rc;
  {
    FlagScope busy(inTransfer_);
    rc = curl_easy_perform(curl_->handle());
  }
  Response.ResponseCode = t.status;
  Response.ResponseText = t.statusLine;
  Response.ContentLength = t.contentLength;
  if (t.error) std::rethrow_exception(t.error);
  // A transfer stopped by Disconnect ends normally with what has arrived; stopped before any
  // response came, it has nothing to deliver.
  if (abort_ && t.Accepted()) return;
  if (abort_) throw EIdHTTPError(method + url + ": cancelled before the server answered");
  if (t.status && !t.Accepted()) {
    const std::string why = t.location && t.status < 300 ? " (redirect refused)" : "";
    throw EIdHTTPError(method + url + ": " + t.statusLine + why);
  }
  if (rc != CURLE_OK) {
    const char* detail = curl_->errorBuffer()[0] ? curl_->errorBuffer() : curl_easy_strerror(rc);
    throw EIdHTTPError(method + url + ": " + detail);
  }
  if (!t.Accepted()) throw EIdHTTPError(method + url + ": no valid HTTP response");
}
