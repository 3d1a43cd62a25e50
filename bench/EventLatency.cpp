/*
 * Fire records one lateness and then re-arms the timer, so a stall yields a single late sample
 * rather than a backlog of overdue ones.
 */
#include "EventLatency.h"

#include <algorithm>
#include <cmath>

EventLatency::EventLatency(std::function<bool()> sampling) : sampling_(std::move(sampling)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Fire(); });
  due_ = Clock::now() + kPeriod;
  timer_.start(kPeriod);
}

void EventLatency::Fire() {
  const auto now = Clock::now();
  if (sampling_()) {
    const double late = std::chrono::duration<double, std::milli>(now - due_).count();
    lateMs_.push_back(std::max(0.0, late));
  }
  due_ = Clock::now() + kPeriod;
  timer_.start(kPeriod);
}

double EventLatency::QuantileMs(double q) const {
  if (lateMs_.empty()) return 0;
  std::vector<double> sorted = lateMs_;
  std::sort(sorted.begin(), sorted.end());
  // Nearest rank, counted from 0: for 5 samples and q = 0.5, ceil(2.5) - 1 = 2, the middle one.
  const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size()))) - 1;
  return sorted[std::min(i, sorted.size() - 1)];
}
