/*
 * Worker threads claim indexes from one shared counter while the calling thread handles events,
 * until every worker has counted itself out.
 */
#include "BesideWindow.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void RunBesideWindow(std::size_t count, std::size_t threads,
                     const std::function<void(std::size_t)>& work) {
  QAbstractEventDispatcher* const caller = QAbstractEventDispatcher::instance();
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> ended{0};
  // A count of 0 starts no worker and skips the wait; 0 threads still gives one.
  const std::size_t workers = std::min(count, std::max<std::size_t>(threads, 1));
  // Declared after the counters, so its destructor joins the threads before those go.
  std::vector<std::jthread> pool;
  for (std::size_t w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) {
        try {
          work(i);
        } catch (...) {
          // the caller sees what the item left undone
        }
      }
      ++ended;
      // Comes after the count, so the woken caller sees it.
      if (caller) caller->wakeUp();  // sticky: a wait that starts later returns at once
    });
  }
  while (ended < workers) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
