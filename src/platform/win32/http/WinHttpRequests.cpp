// The caller's side of a request: start the worker, wait for its end or a cancel.
#include "platform/win32/http/WinHttpRequests.h"

#include <chrono>
#include <thread>

#include "platform/win32/http/WinHttpExchange.h"

namespace win32 {

namespace {

// Waits for the worker to end or the caller to cancel, and gives up on a request silent for
// `stallSeconds` (0: never) whichever WinHTTP call it waits in, with the same words each time.
void WaitForEnd(TExchange& x, unsigned stallSeconds, const std::string& request) {
  std::unique_lock lock(x.mutex);
  while (!x.finished && !x.cancelled) {
    x.changed.wait_for(lock, std::chrono::milliseconds(100));
    if (stallSeconds && GetTickCount64() - x.lastActivity >= stallSeconds * 1000ULL) {
      lock.unlock();
      AbandonExchange(x, request + ": no data for " + std::to_string(stallSeconds) + " s");
      lock.lock();
    }
  }
}

}  // namespace

THttpResult TWinHttpRequests::Head(const std::string& url, TRequestExtras extras) {
  return Run(L"HEAD", url, {}, {}, std::move(extras));
}

THttpResult TWinHttpRequests::Get(const std::string& url, TBodySink sink, TProgress progress,
                                  TRequestExtras extras) {
  return Run(L"GET", url, std::move(sink), std::move(progress), std::move(extras));
}

void TWinHttpRequests::Cancel() {
  std::shared_ptr<TExchange> exchange;
  {
    const std::lock_guard lock(mutex_);
    exchange = current_;
  }
  if (exchange) CancelExchange(*exchange);
}

THttpResult TWinHttpRequests::Run(const wchar_t* verb, const std::string& url, TBodySink sink,
                                  TProgress progress, TRequestExtras extras) {
  auto exchange = std::make_shared<TExchange>();
  {
    const std::lock_guard lock(mutex_);
    current_ = exchange;
  }
  TRequestPlan plan{verb,
                    url,
                    std::move(sink),
                    std::move(progress),
                    std::move(extras),
                    session_->CaBundle(),
                    session_->ProxyName()};
  const std::string request = RequestName(plan);
  std::thread worker([exchange, session = session_->Shared(), settings = session_->Settings(),
                      plan = std::move(plan)] { RunExchange(*exchange, session, settings, plan); });
  WaitForEnd(*exchange, session_->Settings().stallSeconds, request);
  bool cancelled = false;
  THttpResult result;
  {
    const std::lock_guard lock(exchange->mutex);
    cancelled = exchange->cancelled;
    result = exchange->result;
  }
  {
    const std::lock_guard lock(mutex_);
    current_.reset();
  }
  if (!cancelled) {
    worker.join();
    return result;
  }
  { const std::lock_guard waitForHandOver(exchange->handOver); }
  worker.detach();
  if (result.outcome == THttpOutcome::Failed && !result.error.empty()) return result;
  result.outcome = THttpOutcome::Cancelled;
  result.error.clear();
  return result;
}

}  // namespace win32
