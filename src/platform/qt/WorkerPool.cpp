#include "platform/qt/WorkerPool.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

void RunThreadsBeside(std::size_t threads, const std::function<void()>& work) {
  QAbstractEventDispatcher* const caller = QAbstractEventDispatcher::instance();
  std::atomic<std::size_t> ended{0};
  // QThread, not std::thread: a thread of Qt's own has an event loop.
  std::vector<std::unique_ptr<QThread>> pool;
  for (std::size_t t = 0; t < threads; ++t) {
    // `caller` by value: it is read after `ended` has let the caller go on.
    pool.emplace_back(QThread::create([&work, &ended, caller] {
      try {
        work();
      } catch (...) {
        // the caller sees what the work left undone
      }
      ++ended;
      if (caller) caller->wakeUp();  // sticky: a wait that starts later returns at once
    }));
    pool.back()->start();
  }
  while (ended < threads) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  for (const auto& thread : pool) thread->wait();
}
