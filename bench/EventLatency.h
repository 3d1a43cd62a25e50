#pragma once
// How late the window's event loop hands over a timer: a single-shot timer armed every 5 ms,
// each firing measured against the time it was due. Only firings for which `sampling`
// holds are kept, so a case can measure one phase of a run.
#include <QTimer>
#include <chrono>
#include <functional>
#include <vector>

class EventLatency {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPeriod{5};

  explicit EventLatency(std::function<bool()> sampling);

  std::size_t Samples() const { return lateMs_.size(); }
  // The given quantile (0..1) of the lateness in ms; 0 without samples.
  double QuantileMs(double q) const;

 private:
  void Fire();

  std::function<bool()> sampling_;
  QTimer timer_;
  Clock::time_point due_;
  std::vector<double> lateMs_;
};
