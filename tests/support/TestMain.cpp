// Runs every test inside one QApplication on the offscreen platform, named as the program
// names it, with the loopback server up for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

#include "ApplicationTitle.h"
#include "support/TestServer.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));   // as main() does
  testing::AddGlobalTestEnvironment(new test_support::ServerEnvironment);  // gtest owns it
  return RUN_ALL_TESTS();
}
