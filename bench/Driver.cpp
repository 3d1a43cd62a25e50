// Runs the updater window offscreen in a given application directory, clicks "升级" and
// prints one line of key=value figures about that run. Used by bench/run only.
//
//   updater_bench_driver run DIR                    a whole update run; it must succeed
//   updater_bench_driver run-hidden DIR             the same with the window never shown,
//                                                   which tells what painting it costs
//   updater_bench_driver cancel DIR BYTES DELAY_MS  cancel a file transfer once BYTES have
//                                                   arrived and DELAY_MS more have passed
//                                                   (BYTES 0: DELAY_MS after the click)
//   updater_bench_driver latency DIR transfer       a whole update run; how late a 5 ms timer
//                                                   fires while a file's body comes in
//   updater_bench_driver latency DIR MS             the same, from 300 ms after the click for
//                                                   MS ms, then a cancel; the run must end
//                                                   without a message
//   updater_bench_driver latency DIR decode         a whole update run; how late the timer
//                                                   fires while a patch is decoded
//   updater_bench_driver latency DIR decoded        the same from the decode's first slice to
//                                                   the run's end: its check, flush and swap too
//   updater_bench_driver cancel-decode DIR BYTES    click 取消 once a patch's decode has put
//                                                   out BYTES; the decode must not end
//   updater_bench_driver close-decode DIR BYTES     the same with 关闭; the window must close
#include <sys/resource.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "CancelClicker.h"
#include "DecodeProbe.h"
#include "EventLatency.h"
#include "RunProbe.h"
#include "core/GlobalFunction.h"
#include "core/RunPlace.h"
#include "platform/LinuxPlatform.h"
#include "platform/posix/Memory.h"
#include "platform/qt/Dialogs.h"
#include "ui/qt/Main.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string mode;
  std::string dir;
  int64_t cancelBytes = 0;
  int cancelDelayMs = 0;
  int measureMs = 0;  // latency: how long to measure before a cancel; 0 = the file transfer
  // latency: measure while a patch is decoded; with `decoded`, on to the run's end
  bool decode = false;
  bool decoded = false;
};

// Where the latency mode starts measuring a phase that waits.
constexpr int kLatencyStartMs = 300;

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 3 && (mode == "run" || mode == "run-hidden")) {
    o.mode = mode;
  } else if (argc == 4 && mode == "latency") {
    o.mode = mode;
    const std::string phase = argv[3];
    o.decoded = phase == "decoded";
    o.decode = o.decoded || phase == "decode";
    o.measureMs = o.decode || phase == "transfer" ? 0 : std::atoi(argv[3]);
  } else if (argc == 4 && (mode == "cancel-decode" || mode == "close-decode")) {
    o.mode = mode;
    o.cancelBytes = std::atoll(argv[3]);
  } else if (argc == 5 && mode == "cancel") {
    o.mode = mode;
    o.cancelBytes = std::atoll(argv[3]);
    o.cancelDelayMs = std::atoi(argv[4]);
  } else {
    return std::nullopt;
  }
  o.dir = argv[2];
  return o;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

long PeakRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

int ReportRun(const RunProbe& probe, Clock::time_point start, Clock::time_point end) {
  if (probe.FirstMessage() != "升级成功") {
    std::fprintf(stderr, "updater_bench_driver: the run did not succeed: %s\n",
                 probe.FirstMessage().c_str());
    return 1;
  }
  std::printf(
      "seconds=%.4f check_s=%.4f sizes_s=%.4f download_s=%.4f finish_s=%.4f events=%lld "
      "maxrss_kib=%ld\n",
      Seconds(start, end), Seconds(start, probe.listDone),
      Seconds(probe.listDone, probe.filesBegin), Seconds(probe.filesBegin, probe.lastEvent),
      Seconds(probe.lastEvent, probe.firstDialog), static_cast<long long>(probe.Events()),
      PeakRssKib());
  return 0;
}

int ReportCancel(const RunProbe& probe, const CancelClicker& clicker, Clock::time_point end) {
  if (!clicker.Posted() || !probe.FirstMessage().empty()) {
    std::fprintf(stderr, "updater_bench_driver: no cancel during a transfer (posted=%d, box=%s)\n",
                 clicker.Posted() ? 1 : 0, probe.FirstMessage().c_str());
    return 1;
  }
  std::printf("latency_ms=%.2f bytes=%lld\n", Seconds(clicker.PostedAt(), end) * 1000.0,
              static_cast<long long>(probe.FileBytes()));
  return 0;
}

int ReportLatency(const RunProbe& probe, const EventLatency& latency, bool wholeRun) {
  const std::string expected = wholeRun ? "升级成功" : "";
  if (probe.FirstMessage() != expected || latency.Samples() == 0) {
    std::fprintf(stderr, "updater_bench_driver: latency run ended with \"%s\", %zu samples\n",
                 probe.FirstMessage().c_str(), latency.Samples());
    return 1;
  }
  std::printf("p50_ms=%.2f p99_ms=%.2f max_ms=%.2f samples=%zu bytes=%lld\n",
              latency.QuantileMs(0.5), latency.QuantileMs(0.99), latency.QuantileMs(1.0),
              latency.Samples(), static_cast<long long>(probe.FileBytes()));
  return 0;
}

// A click that stopped a decode: its time to the run's end, and how far the decode had come.
int ReportDecodeStop(const Options& o, const TfrmMain& form, const RunProbe& probe,
                     const DecodeProbe& decodes, const CancelClicker& clicker,
                     Clock::time_point end) {
  const bool closed = o.mode != "close-decode" || !form.isVisible();
  if (!clicker.Posted() || !decodes.Dropped() || !probe.FirstMessage().empty() || !closed) {
    std::fprintf(stderr,
                 "updater_bench_driver: no stop during a decode (posted=%d, decode %s, box=%s, "
                 "window %s)\n",
                 clicker.Posted() ? 1 : 0, decodes.Ended() ? "ended" : "not ended",
                 probe.FirstMessage().c_str(), closed ? "closed" : "still open");
    return 1;
  }
  std::printf("latency_ms=%.2f decoded_bytes=%lld\n", Seconds(clicker.PostedAt(), end) * 1000.0,
              static_cast<long long>(decodes.DecodedBytes()));
  return 0;
}

int DriveDecodeStop(const Options& o, TfrmMain& form, const RunProbe& probe,
                    const DecodeProbe& decodes) {
  QPushButton* const button = o.mode == "close-decode" ? form.btnClose : form.btnUpdate;
  const int64_t bytes = o.cancelBytes;
  CancelClicker clicker(
      button, [&decodes, bytes] { return decodes.Decoding() && decodes.DecodedBytes() >= bytes; },
      std::chrono::milliseconds(0), std::chrono::seconds(60));
  form.btnUpdate->click();  // returns when the run has ended
  const auto end = Clock::now();
  QApplication::processEvents();  // a window that closes once the run has returned
  return ReportDecodeStop(o, form, probe, decodes, clicker, end);
}

int DriveLatency(TfrmMain& form, const RunProbe& probe, const DecodeProbe& decodes,
                 const Options& o) {
  const int measureMs = o.measureMs;
  const auto start = Clock::now();
  const auto from = start + std::chrono::milliseconds(kLatencyStartMs);
  const auto to = from + std::chrono::milliseconds(measureMs);
  EventLatency latency([&] {
    if (o.decoded) return decodes.Begun() && probe.FirstMessage().empty();
    if (o.decode) return decodes.Decoding();
    if (measureMs == 0) return probe.InFileTransfer();
    const auto now = Clock::now();
    return now >= from && now < to;
  });
  if (measureMs > 0) {
    QTimer::singleShot(kLatencyStartMs + measureMs, form.btnUpdate, [&form] {
      if (form.Run().Running()) form.btnUpdate->click();
    });
  }
  form.btnUpdate->click();  // returns when the run has ended
  return ReportLatency(probe, latency, measureMs == 0);
}

int Drive(const Options& o) {
  TRunPlatform platform = LinuxPlatform();
  DecodeProbe decodes(*platform.patches);
  platform.patches = &decodes;
  TfrmMain form(platform, RunPlaceInDir(o.dir));
  RunProbe probe(form);
  SetDialogFunction([&probe](const TDialogRequest& r) {
    probe.OnDialog(r.Text);
    return r.Kind == TDialogKind::YesNo ? TDialogResult::Yes : TDialogResult::Ok;
  });
  if (o.mode != "run-hidden") form.show();
  QApplication::processEvents();
  if (o.mode == "latency") return DriveLatency(form, probe, decodes, o);
  if (o.mode == "cancel-decode" || o.mode == "close-decode")
    return DriveDecodeStop(o, form, probe, decodes);
  if (o.mode != "cancel") {
    const auto start = Clock::now();
    form.btnUpdate->click();  // returns when the run has ended
    return ReportRun(probe, start, Clock::now());
  }
  CancelClicker clicker(form.btnUpdate, probe, o.cancelBytes,
                        std::chrono::milliseconds(o.cancelDelayMs), std::chrono::seconds(60));
  form.btnUpdate->click();
  const auto end = Clock::now();
  return ReportCancel(probe, clicker, end);
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemory();  // as the program does
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: %s run|run-hidden DIR | cancel DIR BYTES DELAY_MS | latency DIR "
                 "transfer|decode|decoded|MS | cancel-decode|close-decode DIR BYTES\n",
                 argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rc = Drive(*options);
  SetDialogFunction(nullptr);
  return rc;
}
