#pragma once
// The hand-over between a request's worker and the caller's thread: the response's headers
// and the body's blocks, bounded so that a slow disk holds the download back rather than
// filling memory, and a stop that frees a worker waiting for room.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/http/WinHttpRequests.h"
#include "platform/win32/system/MessageWait.h"

class TBodyQueue {
 public:
  // Worker side; each wakes the caller.
  void PutResponse(const win32::THttpResponse& response);
  // False once the caller has stopped the transfer.
  bool PutBlock(std::string_view block);
  void PutEnd(win32::THttpResult result);

  // Caller side.
  HANDLE WakeHandle() const { return wake_.Get(); }
  std::optional<win32::THttpResponse> TakeResponse();
  std::deque<std::string> TakeBlocks();
  // The result, once the worker has ended and every block was taken.
  std::optional<win32::THttpResult> TakeEnd();
  void Stop();

 private:
  static constexpr std::size_t kMaxQueued = 4 << 20;

  TWakeEvent wake_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::optional<win32::THttpResponse> response_;
  std::deque<std::string> blocks_;
  std::size_t queued_ = 0;
  std::optional<win32::THttpResult> end_;
  bool stopped_ = false;
};
