#include "FlushPass.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Enough flushes in flight for the disk to batch them; they wait, they do not compute.
constexpr std::size_t kFlushThreads = 16;

bool FlushOne(TFileStream* file) {
  if (!file) return false;
  try {
    file->Sync();
    file->Close();
  } catch (const EFileError&) {
    return false;
  }
  return true;
}

}  // namespace

std::vector<bool> FlushAndClose(const std::vector<TFileStream*>& files,
                                const std::function<void()>& wait) {
  std::vector<char> flushed(files.size(), 0);  // not vector<bool>: threads write neighbours
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> running{0};
  std::vector<std::thread> threads;
  const std::size_t count = std::min(kFlushThreads, files.size());
  running = count;
  for (std::size_t t = 0; t < count; ++t) {
    threads.emplace_back([&] {
      for (std::size_t i; (i = next++) < files.size();) flushed[i] = FlushOne(files[i]);
      --running;
    });
  }
  while (running > 0) wait();
  for (std::thread& thread : threads) thread.join();
  return {flushed.begin(), flushed.end()};
}
