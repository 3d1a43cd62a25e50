/*
 * The constructor starts a thread that polls a condition, waits out the delay and queues the
 * click; the destructor can cut either wait short.
 */
#include "CancelClicker.h"

#include <QAbstractButton>
#include <QMetaObject>

#include "RunProbe.h"

// The lambda holds probe by reference, so the probe must outlive the clicker.
CancelClicker::CancelClicker(QAbstractButton* button, const RunProbe& probe, int64_t minBytes,
                             std::chrono::milliseconds delay, std::chrono::milliseconds limit)
    : CancelClicker(
          button, [&probe, minBytes] { return probe.FileBytes() >= minBytes; }, delay, limit) {}

CancelClicker::CancelClicker(QAbstractButton* button, std::function<bool()> ready,
                             std::chrono::milliseconds delay, std::chrono::milliseconds limit)
    : thread_([=, this] { Run(button, ready, delay, limit); }) {}

CancelClicker::~CancelClicker() {
  // Set before the join, which would otherwise last until Run clicked or gave up.
  stop_ = true;
  thread_.join();
}

void CancelClicker::Run(QAbstractButton* button, const std::function<bool()>& ready,
                        std::chrono::milliseconds delay, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!ready()) {
    if (stop_ || Clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The delay counts from here and limit no longer applies: ready after 59 s with a 2 s delay
  // clicks at 61 s, even if limit is 60 s.
  const auto at = Clock::now() + delay;
  while (Clock::now() < at) {
    if (stop_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  postedAt_ = Clock::now();
  posted_ = true;  // publishes postedAt_ to the GUI thread
  // A queued call: the window sees the click only when it next lets events through.
  QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}
