#pragma once
// The window's progress bars. A bar whose range is 0 to 0 (a length nobody announced) is drawn
// empty, as the updater's original toolkit draws it, instead of Qt's animated "busy" bar,
// which would go on moving in an idle window.
#include <QProgressBar>

class QPaintEvent;

class TProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  using QProgressBar::QProgressBar;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
