// Runs the engine's behaviour suites on the Windows bindings, with the loopback server up in
// this process for the whole run and no proxy from the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/EntropyGatherings.h"
#include "support/TestServer.h"

namespace {

// The suites sign lists with keys of their own; none of that may gather entropy through
// libgcrypt (see EntropyGatherings.h), or a run of many tests at once brings Wine down.
class TNoEntropyGathered : public testing::Environment {
 public:
  void TearDown() override { EXPECT_EQ(win32_test::EntropyGatherings(), 0u); }
};

}  // namespace

int main(int argc, char** argv) {
  // The tests talk to 127.0.0.1 directly; Wine's WinHTTP would send them through a proxy the
  // environment names. Tests of proxies set their own.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"})
    _putenv_s(name, "");
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new test_support::ServerEnvironment);  // gtest owns it
  testing::AddGlobalTestEnvironment(new TNoEntropyGathered);
  return RUN_ALL_TESTS();
}
