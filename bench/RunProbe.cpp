/*
 * Puts recording handlers in front of the HTTP client's own and forwards every event to those. The
 * count of begins separates list from files and is never reset, so a probe serves one run.
 */
#include "RunProbe.h"

#include "ui/qt/Main.h"

RunProbe::RunProbe(TfrmMain& form) {
  THttpClient& http = *form.Run().IdHTTP;
  auto begin = http.OnWorkBegin;
  auto work = http.OnWork;
  http.OnWorkBegin = [this, begin](TWorkMode mode, int64_t max) {
    Begin();
    fileLength_ = max;
    begin(mode, max);
  };
  http.OnWork = [this, work](TWorkMode mode, int64_t count) {
    Work(count);
    work(mode, count);
  };
}

void RunProbe::Begin() {
  const auto now = Clock::now();
  // The first body is the update list; every later one is a file.
  if (++begins_ == 2) filesBegin = now;
  if (begins_ == 1) listDone = now;
  fileBytes_ = 0;
  lastEvent = now;
}

void RunProbe::Work(int64_t count) {
  const auto now = Clock::now();
  ++events_;
  if (begins_ == 1) listDone = now;
  if (begins_ >= 2) fileBytes_ = count;
  lastEvent = now;
}

void RunProbe::OnDialog(const std::string& text) {
  if (!firstMessage_.empty()) return;
  firstMessage_ = text.empty() ? "(empty)" : text;
  firstDialog = Clock::now();
}
