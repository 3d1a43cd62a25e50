// The clock, the process watch and the message pump of the Windows bindings, under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/win32/process/Win32Clock.h"
#include "platform/win32/process/Win32EventPump.h"
#include "platform/win32/process/Win32ProcessWatch.h"
#include "support/RunningChild.h"

namespace {

using win32_test::ChildExe;

TEST(Win32ProcessWatch, AWatchedProcessIsRunningUntilItEnds) {
  win32_test::TRunningChild child(ChildExe());
  ASSERT_TRUE(child.Running());
  TWin32ProcessWatch processes;
  const auto watched = processes.Watch(child.Pid());
  EXPECT_TRUE(watched->Running());
  ASSERT_TRUE(child.End());
  // The handle opened before the end still answers for that process, whatever reuses its id.
  EXPECT_FALSE(watched->Running());
}

TEST(Win32ProcessWatch, NoSuchProcessIsNotRunning) {
  TWin32ProcessWatch processes;
  for (const int64_t pid : {int64_t{0}, int64_t{-1}, int64_t{0x1'0000'0000}, int64_t{0x7FFFFFF0}})
    EXPECT_FALSE(processes.Watch(pid)->Running()) << pid;
}

// A host whose access list refuses everything but waiting (another user's, an elevated one;
// Wine grants waiting on any process) is still waited for.
TEST(Win32ProcessWatch, AProcessThatRefusesAllButWaitingIsWaitedFor) {
  win32_test::TRunningChild child(ChildExe(), true);
  ASSERT_TRUE(child.Running());
  TWin32ProcessWatch processes;
  EXPECT_EQ(processes.Refusal(child.Pid()), "");
  const auto watched = processes.Watch(child.Pid());
  EXPECT_TRUE(watched->Running());
  ASSERT_TRUE(child.End());
  EXPECT_FALSE(watched->Running());
}

// Openers of processes as OpenProcess is when it fails for one reason, recording what was
// asked.
DWORD askedAccess = 0;
HANDLE RefusedOpen(DWORD access, DWORD) {
  askedAccess = access;
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}
HANDLE NoSuchProcess(DWORD access, DWORD) {
  askedAccess = access;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// Only a process that no longer exists has ended: one that refuses even to be waited for is
// not, and Refusal says why it cannot be waited for.
TEST(Win32ProcessWatch, ARefusedProcessIsNotTakenForEnded) {
  const struct {
    const char* what;
    TProcessOpener open;
    bool running;
    const char* refusal;
  } cases[] = {
      {"refused", RefusedOpen, true, "cannot wait for process 4242: "},
      {"no such process", NoSuchProcess, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TWin32ProcessWatch processes(c.open);
    askedAccess = 0;
    const std::string refusal = processes.Refusal(4242);
    EXPECT_EQ(askedAccess, static_cast<DWORD>(SYNCHRONIZE));
    EXPECT_TRUE(refusal.starts_with(c.refusal)) << refusal;
    if (*c.refusal) {
      EXPECT_TRUE(refusal.ends_with("(5)")) << refusal;
    } else {
      EXPECT_EQ(refusal, "");
    }
    askedAccess = 0;
    EXPECT_EQ(processes.Watch(4242)->Running(), c.running);
    EXPECT_EQ(askedAccess, static_cast<DWORD>(SYNCHRONIZE));
  }
}

TEST(Win32Clock, TicksFollowTheClock) {
  TWin32Clock clock;
  const uint32_t before = clock.Ticks();
  Sleep(200);
  const uint32_t passed = clock.Ticks() - before;
  EXPECT_GE(passed, 150u);
  EXPECT_LT(passed, 2000u);
}

// A message posted to this thread is dispatched while the pump waits.
std::atomic<int> dispatched{0};
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_APP) ++dispatched;
  return DefWindowProcW(window, message, w, l);
}

HWND MessageWindow() {
  WNDCLASSW type{};
  type.lpfnWndProc = CountingProc;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"UpdaterPumpTest";
  RegisterClassW(&type);
  return CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         type.hInstance, nullptr);
}

TEST(Win32EventPump, WaitingDispatchesMessagesAndKeepsItsTime) {
  const HWND window = MessageWindow();
  ASSERT_NE(window, nullptr);
  dispatched = 0;
  TWin32EventPump pump;
  PostMessageW(window, WM_APP, 0, 0);
  const ULONGLONG start = GetTickCount64();
  pump.WaitForEvents(300);
  const ULONGLONG waited = GetTickCount64() - start;
  EXPECT_EQ(dispatched, 1);
  EXPECT_GE(waited, 250u);
  EXPECT_LT(waited, 2000u);
  PostMessageW(window, WM_APP, 0, 0);
  pump.ProcessMessages();
  EXPECT_EQ(dispatched, 2);
  DestroyWindow(window);
}

TEST(Win32EventPump, ThreadsBesideRunWhileTheCallerDispatches) {
  const HWND window = MessageWindow();
  ASSERT_NE(window, nullptr);
  dispatched = 0;
  TWin32EventPump pump;
  std::atomic<int> ran{0};
  pump.RunThreadsBeside(4, [&] {
    const int mine = ++ran;
    PostMessageW(window, WM_APP, 0, 0);  // handled by the caller, not by this thread
    Sleep(200);
    if (mine == 2) throw std::runtime_error("ends only this share");
  });
  EXPECT_EQ(ran, 4);
  EXPECT_EQ(dispatched, 4);
  DestroyWindow(window);
}

}  // namespace
