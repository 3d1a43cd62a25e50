// How the Windows window answers while a patch is decoded, and how soon 取消 or 关闭 stops the
// decode, for bench/win32/decode_run under Wine: window_decode.exe cancel|close MIB
// The window works on the program's own directory, whose list moves its file as a patch.
// Another thread clicks 升级, posts the window a stamped message every 5 ms while the decode
// is under way, clicks 取消 (or 关闭) once the decode has put out MIB MiB, and times until the
// run has ended (or the window is gone). The decode is watched where the run sees it, through
// the platform's patch decoder. One line: samples, p50, p99 and max lateness, stop time.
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
#include "DecodeProbe.h"
#include "core/RunPlace.h"
#include "platform/WindowsPlatform.h"
#include "platform/win32/system/Utf16.h"
#include "ui/win32/MainWindow.h"

namespace {

constexpr UINT kStamped = WM_APP + 41;
constexpr UINT kAskRunning = WM_APP + 42;  // answered 1 while the window's run is under way
constexpr UINT_PTR kProbeId = 1;

std::vector<LONGLONG> lateness;  // in counter ticks; the window's thread alone writes it
TMainWindow* watched = nullptr;  // the window's thread alone reads it

LRESULT CALLBACK Probe(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  if (message == kStamped) {
    lateness.push_back(Now() - static_cast<LONGLONG>(l));
    return 0;
  }
  if (message == kAskRunning) return watched->Run().Running() ? 1 : 0;
  return DefSubclassProc(window, message, w, l);
}

// Asks `done` every millisecond; false after 60 s.
template <typename Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 60000; ++i) {
    if (done()) return true;
    Sleep(1);
  }
  return false;
}

// Asked from another thread: the window's thread answers between the run's steps too.
bool RunEnded(HWND main) {
  DWORD_PTR running = 1;
  if (!SendMessageTimeoutW(main, kAskRunning, 0, 0, SMTO_NORMAL, 1000, &running)) return false;
  return running == 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool close = argc > 1 && std::wstring(argv[1]) == L"close";
  const int64_t stopAt = (argc > 2 ? _wtoi64(argv[2]) : 32) << 20;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir = self;
  dir.erase(dir.find_last_of(L"\\/") + 1);
  TRunPlatform platform = WindowsPlatform();
  DecodeProbe decodes(*platform.patches);
  platform.patches = &decodes;
  TMainWindow window(platform, RunPlaceInDir(Utf16ToUtf8(dir)));
  watched = &window;
  SetWindowSubclass(window.Handle(), Probe, kProbeId, 0);
  window.Show();
  const HWND main = window.Handle();
  const HWND update = window.Control(btnUpdate);
  const HWND closeButton = window.Control(btnClose);
  double stopMs = -1;
  double endMs = -1;
  std::thread clicker([&] {
    Sleep(500);
    PostMessageW(update, BM_CLICK, 0, 0);
    if (!WaitFor([&] { return decodes.Decoding(); })) return;
    while (decodes.Decoding() && decodes.DecodedBytes() < stopAt) {
      PostMessageW(main, kStamped, 0, static_cast<LPARAM>(Now()));
      Sleep(5);
    }
    if (!decodes.Decoding()) return;  // the decode ended before the click: no figure
    const LONGLONG clicked = Now();
    PostMessageW(close ? closeButton : update, BM_CLICK, 0, 0);
    // With 关闭 the run's end and the window's are timed apart.
    const bool ended = WaitFor([&] { return !IsWindow(main) || RunEnded(main); });
    endMs = static_cast<double>(Now() - clicked) / TicksPerMs();
    const bool stopped = ended && (!close || WaitFor([&] { return !IsWindow(main); }));
    if (stopped && decodes.Dropped()) stopMs = static_cast<double>(Now() - clicked) / TicksPerMs();
    if (!close) {
      Sleep(200);
      PostMessageW(main, WM_CLOSE, 0, 0);
    }
  });
  window.MessageLoop();
  clicker.join();
  const double perMs = TicksPerMs();
  std::printf(
      "decode samples=%zu p50_ms=%.1f p99_ms=%.1f max_ms=%.1f stop_ms=%.1f "
      "run_end_ms=%.1f decoded_bytes=%lld\n",
      lateness.size(), Percentile(lateness, 0.5) / perMs, Percentile(lateness, 0.99) / perMs,
      Percentile(lateness, 1.0) / perMs, stopMs, endMs,
      static_cast<long long>(decodes.DecodedBytes()));
  return stopMs < 0 || lateness.empty() ? 1 : 0;
}
