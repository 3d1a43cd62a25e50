/*
 * Repeats a tick through a QTimer owned by TImpl, whose destruction also drops the connection.
 */
#include <QTimer>

#include "support/EventTimer.h"

namespace test_support {

struct TEventTimer::TImpl {
  QTimer timer;
};

TEventTimer::TEventTimer(int ms, std::function<void()> tick) : impl_(std::make_unique<TImpl>()) {
  impl_->timer.setInterval(ms);
  QObject::connect(&impl_->timer, &QTimer::timeout, std::move(tick));
  impl_->timer.start();
}

// Defaulted here because unique_ptr needs the complete TImpl to delete it.
TEventTimer::~TEventTimer() = default;

}  // namespace test_support
