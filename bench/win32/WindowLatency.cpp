// How the Windows window answers while a run transfers, and how soon 取消 ends the run, for
// bench/win32/run under Wine: window_latency.exe CANCEL_AFTER_MS
// The window works on the program's own directory. Another thread clicks 升级, posts the
// window a stamped message every 5 ms until CANCEL_AFTER_MS into the run, then clicks 取消
// and waits for 升级 to come back. One line: samples, p50, p99 and max lateness, cancel time.
#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Counter.h"
#include "core/GlobalFunction.h"
#include "core/RunPlace.h"
#include "platform/WindowsPlatform.h"
#include "platform/win32/system/Utf16.h"
#include "ui/win32/MainWindow.h"

namespace {

constexpr UINT kStamped = WM_APP + 40;
constexpr UINT_PTR kProbeId = 1;

std::vector<LONGLONG> lateness;  // in counter ticks; the window's thread alone writes it

LRESULT CALLBACK Probe(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  if (message == kStamped) {
    lateness.push_back(Now() - static_cast<LONGLONG>(l));
    return 0;
  }
  return DefSubclassProc(window, message, w, l);
}

std::wstring TextOf(HWND window) {
  wchar_t text[64] = {};
  GetWindowTextW(window, text, 64);
  return text;
}

// Waits, looking every millisecond, until the button says `text`; false after 30 s.
bool WaitForText(HWND button, const wchar_t* text) {
  for (int i = 0; i < 30000; ++i) {
    if (TextOf(button) == text) return true;
    Sleep(1);
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int cancelAfterMs = argc > 1 ? _wtoi(argv[1]) : 2000;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir = self;
  dir.erase(dir.find_last_of(L"\\/") + 1);
  TMainWindow window(WindowsPlatform(), RunPlaceInDir(Utf16ToUtf8(dir)));
  SetWindowSubclass(window.Handle(), Probe, kProbeId, 0);
  window.Show();
  const HWND main = window.Handle();
  const HWND button = window.Control(btnUpdate);
  double cancelMs = -1;
  std::thread clicker([&] {
    Sleep(500);
    PostMessageW(button, BM_CLICK, 0, 0);
    if (!WaitForText(button, L"取消")) return;
    const LONGLONG started = Now();
    const double perMs = TicksPerMs();
    while ((Now() - started) / perMs < cancelAfterMs) {
      PostMessageW(main, kStamped, 0, static_cast<LPARAM>(Now()));
      Sleep(5);
    }
    const LONGLONG clicked = Now();
    PostMessageW(button, BM_CLICK, 0, 0);
    if (WaitForText(button, L"升级")) cancelMs = static_cast<double>(Now() - clicked) / perMs;
    Sleep(200);
    PostMessageW(main, WM_CLOSE, 0, 0);
  });
  window.MessageLoop();
  clicker.join();
  const double perMs = TicksPerMs();
  std::printf("window samples=%zu p50_ms=%.1f p99_ms=%.1f max_ms=%.1f cancel_ms=%.1f\n",
              lateness.size(), Percentile(lateness, 0.5) / perMs,
              Percentile(lateness, 0.99) / perMs, Percentile(lateness, 1.0) / perMs, cancelMs);
  return cancelMs < 0 || lateness.empty() ? 1 : 0;
}
