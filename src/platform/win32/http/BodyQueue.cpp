// The bounded queue between a request's worker and its caller.
#include "platform/win32/http/BodyQueue.h"

void TBodyQueue::PutResponse(const win32::THttpResponse& response) {
  {
    const std::lock_guard lock(mutex_);
    response_ = response;
  }
  wake_.Set();
}

bool TBodyQueue::PutBlock(std::string_view block) {
  {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stopped_ || queued_ < kMaxQueued; });
    if (stopped_) return false;
    blocks_.emplace_back(block);
    queued_ += block.size();
  }
  wake_.Set();
  return true;
}

void TBodyQueue::PutEnd(win32::THttpResult result) {
  {
    const std::lock_guard lock(mutex_);
    end_ = std::move(result);
  }
  wake_.Set();
}

std::optional<win32::THttpResponse> TBodyQueue::TakeResponse() {
  const std::lock_guard lock(mutex_);
  return std::exchange(response_, std::nullopt);
}

std::deque<std::string> TBodyQueue::TakeBlocks() {
  std::deque<std::string> taken;
  {
    const std::lock_guard lock(mutex_);
    taken.swap(blocks_);
    queued_ = 0;
  }
  room_.notify_all();
  return taken;
}

std::optional<win32::THttpResult> TBodyQueue::TakeEnd() {
  const std::lock_guard lock(mutex_);
  if (!blocks_.empty() || response_) return std::nullopt;
  return end_;
}

void TBodyQueue::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  room_.notify_all();
}
