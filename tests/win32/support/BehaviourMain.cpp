// Runs the engine's behaviour suites on the Windows bindings, with the loopback server up in
// this process for the whole run and no proxy from the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TestServer.h"

int main(int argc, char** argv) {
  // The tests talk to 127.0.0.1 directly; Wine's WinHTTP would send them through a proxy the
  // environment names. Tests of proxies set their own.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"})
    _putenv_s(name, "");
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new test_support::ServerEnvironment);  // gtest owns it
  return RUN_ALL_TESTS();
}
