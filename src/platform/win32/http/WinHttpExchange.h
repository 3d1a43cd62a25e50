#pragma once
// One request and its response on WinHTTP's blocking calls, run by a worker thread and
// shared with the caller, who may cancel it.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win32/http/WinHttpHandle.h"
#include "platform/win32/http/WinHttpRequests.h"

namespace win32 {

struct TExchange {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;
  bool cancelled = false;
  TWinHttpHandle request;  // closed by Cancel, which wakes WinHTTP's blocking calls
  ULONGLONG lastActivity = GetTickCount64();  // the start, the response, the latest block
  THttpResult result;
  // Held while a block is handed to the sink: once the caller has held it after cancelling,
  // no block can reach the sink again.
  std::mutex handOver;
};

struct TRequestPlan {
  const wchar_t* verb;
  std::string url;
  TBodySink sink;
  TProgress progress;
  TRequestExtras extras;
  std::shared_ptr<const TCaBundle> caBundle;  // null: the system's store
  std::string proxy;                          // the proxy named for the session, or empty
};

// "GET URL", which every failure of the request begins with.
std::string RequestName(const TRequestPlan& plan);

// Runs the whole exchange and records its result in `exchange`; never throws. A failure's
// text is "VERB URL: what failed: the system's reason".
void RunExchange(TExchange& exchange, std::shared_ptr<TWinHttpHandle> session,
                 const THttpSettings& settings, const TRequestPlan& plan);

// Marks the exchange cancelled and closes its request.
void CancelExchange(TExchange& exchange);
// Marks the exchange failed for `error` (a stall seen by its caller) and closes its request.
void AbandonExchange(TExchange& exchange, std::string error);

}  // namespace win32
