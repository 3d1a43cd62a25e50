// Runs every test inside one QApplication on the offscreen platform, named as the program
// names it, with the loopback server up for the whole run and no proxy from the environment.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/ApplicationTitle.h"
#include "support/TestServer.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The tests talk to 127.0.0.1 directly; a proxy from the machine's environment would stand
  // in between. Tests of proxies set their own.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"})
    qunsetenv(name);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(ApplicationTitle));   // as main() does
  testing::AddGlobalTestEnvironment(new test_support::ServerEnvironment);  // gtest owns it
  return RUN_ALL_TESTS();
}
