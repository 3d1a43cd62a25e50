#pragma once
// HEAD and GET on WinHTTP, each on a worker thread of its own, so that a caller on another
// thread can cancel one within 100 ms whatever the server does.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/win32/http/WinHttpSession.h"

namespace win32 {

struct THttpResponse {
  unsigned status = 0;
  std::string statusLine;        // "HTTP/1.1 404 Not Found"
  long long contentLength = -1;  // -1 when absent or not a number
  std::string location;          // of a redirect that was not followed
  std::string contentRange;      // the value of Content-Range, when there was one
  std::string etag;              // the value of ETag, when there was one
  std::string lastModified;      // the value of Last-Modified, when there was one
  std::string date;              // the value of Date, when there was one
};

enum class THttpOutcome {
  Completed,  // a response came (any status); a GET's 2xx body went to the sink whole
  Cancelled,  // Cancel() ended it; nothing reaches the sink afterwards
  Failed,     // see `error`
};

struct THttpResult {
  THttpOutcome outcome = THttpOutcome::Failed;
  THttpResponse response;
  unsigned long long received = 0;  // body bytes handed to the sink
  // "VERB URL: what failed: the system's reason"; credentials in the URL are the caller's to
  // hide.
  std::string error;
};

// Takes each block of a 2xx body; false stops the transfer, which then fails.
using TBodySink = std::function<bool(std::string_view)>;
// Bytes received so far and the announced total (-1 when unknown), after each block.
using TProgress = std::function<void(unsigned long long received, long long total)>;

// What a caller adds to a request: header lines ("Name: value\r\n" each), and a look at the
// response's headers, on the worker, before any of its body reaches the sink.
struct TRequestExtras {
  std::wstring headers;
  std::function<void(const THttpResponse&)> onResponse;
};

struct TExchange;

class TWinHttpRequests {
 public:
  // A session of its own, through the proxy the settings name, else the user's fixed one.
  explicit TWinHttpRequests(THttpSettings settings)
      : session_(std::make_shared<TWinHttpSession>(settings, FixedChoice(settings.proxy))) {}
  // Requests in a session another client uses as well: they share its cookies.
  struct TShared {
    std::shared_ptr<const TWinHttpSession> session;
  };
  explicit TWinHttpRequests(TShared shared) : session_(std::move(shared.session)) {}

  THttpResult Head(const std::string& url, TRequestExtras extras = {});
  THttpResult Get(const std::string& url, TBodySink sink, TProgress progress = {},
                  TRequestExtras extras = {});
  // From any thread: the request under way returns Cancelled at once. Its worker may run on
  // until WinHTTP lets go, but it touches neither the sink nor the caller again.
  void Cancel();

 private:
  THttpResult Run(const wchar_t* verb, const std::string& url, TBodySink sink, TProgress progress,
                  TRequestExtras extras);

  std::shared_ptr<const TWinHttpSession> session_;
  std::mutex mutex_;
  std::shared_ptr<TExchange> current_;
};

}  // namespace win32
