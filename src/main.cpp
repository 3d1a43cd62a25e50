#include "Main.h"

#include <QApplication>

#include "EmbeddedFont.h"
#include "GlobalFunction.h"
#include "platform/Dialogs.h"

int main(int argc, char** argv) {
  InitGlobalFunction();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));
  UseEmbeddedFont();
  TfrmMain frmMain;
  frmMain.show();
  return QApplication::exec();
}
