// Messages dispatched while a run waits, and workers run beside the thread that owns them.
#include "platform/win32/process/Win32EventPump.h"

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win32/system/MessageWait.h"

void TWin32EventPump::ProcessMessages() {
  DispatchPendingMessages();
}

void TWin32EventPump::WaitForEvents(int ms) {
  WaitDispatching(nullptr, ms > 0 ? static_cast<DWORD>(ms) : 0);
}

void TWin32EventPump::RunThreadsBeside(std::size_t threads, const std::function<void()>& work) {
  TWakeEvent ended;
  std::atomic<std::size_t> running{threads};
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i)
    workers.emplace_back([&] {
      try {
        work();
      } catch (...) {  // ends this thread's share only, as promised
      }
      if (--running == 0) ended.Set();
    });
  while (running > 0) WaitDispatching(ended.Get(), 100);
  for (std::thread& worker : workers) worker.join();
}
