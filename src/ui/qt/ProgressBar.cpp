#include "ui/qt/ProgressBar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

void TProgressBar::paintEvent(QPaintEvent* event) {
  if (minimum() != 0 || maximum() != 0) return QProgressBar::paintEvent(event);
  // Drawn as 0 of 1: the style then shows an empty bar and starts no animation.
  QStyleOptionProgressBar option;
  initStyleOption(&option);
  option.minimum = 0;
  option.maximum = 1;
  option.progress = 0;
  QStylePainter painter(this);
  painter.drawControl(QStyle::CE_ProgressBar, option);
}
