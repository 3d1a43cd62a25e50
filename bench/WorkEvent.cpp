// The cost of one work event (TfrmMain::IdHTTPWork) with the window shown: bars, rate text
// and the event dispatch it runs for every received block.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "platform/LinuxPlatform.h"
#include "ui/qt/Main.h"

namespace {

constexpr int64_t kFileSize = int64_t(1) << 30;
// A received block of a fast transfer: one receive buffer of the HTTP client.
constexpr int64_t kBlock = 1024 * 1024;

// Events of a transfer that moves on: the bars and the rate change with every one.
void BM_WorkEvent(benchmark::State& state) {
  TfrmMain form(LinuxPlatform(), TRunPlace{});  // no run starts: no directory needed
  form.show();
  QApplication::processEvents();
  form.Run().Downloading = true;  // as during a run, so the event does not cancel the client
  form.Run().IdHTTPWorkBegin(TWorkMode::Read, kFileSize);
  int64_t count = 0;
  for (auto _ : state) {
    count = count + kBlock > kFileSize ? kBlock : count + kBlock;
    form.Run().IdHTTPWork(TWorkMode::Read, count);
  }
  form.Run().Downloading = false;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkEvent)->MinTime(1.0);

// Events of a stalled transfer: the count stays, so nothing visible changes.
void BM_WorkEventStalled(benchmark::State& state) {
  TfrmMain form(LinuxPlatform(), TRunPlace{});  // no run starts: no directory needed
  form.show();
  QApplication::processEvents();
  form.Run().Downloading = true;
  form.Run().IdHTTPWorkBegin(TWorkMode::Read, kFileSize);
  for (auto _ : state) form.Run().IdHTTPWork(TWorkMode::Read, kBlock);
  form.Run().Downloading = false;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorkEventStalled)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
