#include "engine/EventPump.h"

#include <algorithm>
#include <atomic>
#include <chrono>

int64_t TClock::Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void RunOnWorkers(TEventPump& events, std::size_t count, std::size_t threads,
                  const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  events.RunThreadsBeside(std::min(count, std::max<std::size_t>(threads, 1)), [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        work(i);
      } catch (...) {
        // the caller sees what the item left undone
      }
    }
  });
}
