// The engine's HTTP client while the user's proxy script never comes: run by
// e2e_proxy_script.sh in its own prefix, whose Internet Options name such a script. The wait
// lets the thread's messages through, and a cancel ends it at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/win32/http/WinHttpClients.h"
#include "support/StringStream.h"

namespace {

std::string FileUrl() {
  const char* url = std::getenv("UPDATER_TEST_URL");
  if (!url) throw std::runtime_error("UPDATER_TEST_URL is not set");
  return url;
}

int ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) {
  ++ticks;
}

TEST(SilentProxyScript, TheWaitDispatchesMessagesAndACancelEndsItAtOnce) {
  TWinHttpClients clients;
  auto client = clients.NewClient();
  client->Proxy.kind = THttpProxy::TKind::Environment;  // as a run without PROXY= sets it
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &CountTick);
  ASSERT_NE(timer, 0u);
  ULONGLONG interruptedAt = 0;
  std::thread stopper([&] {
    Sleep(1000);
    interruptedAt = GetTickCount64();
    client->Interrupt();
  });
  test_support::StringStream body;
  try {
    client->Get(FileUrl(), body);
    ADD_FAILURE() << "the request went on without the script";
  } catch (const EHttpError& e) {
    EXPECT_NE(std::string(e.what()).find("cancelled"), std::string::npos) << e.what();
  }
  const ULONGLONG end = GetTickCount64();
  stopper.join();
  KillTimer(nullptr, timer);
  EXPECT_LT(end - interruptedAt, 3000u);  // at once, against a script that never comes
  EXPECT_GT(ticks, 10) << "no message was dispatched while the script was awaited";
  EXPECT_TRUE(body.text.empty());
}

}  // namespace
