#include "ui/qt/Resources.h"

#include <QtGlobal>

void InitWindowResources() {
  // Outside any namespace, as the registration requires.
  static const bool registered = [] {
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(fonts);
    return true;
  }();
  static_cast<void>(registered);
}
