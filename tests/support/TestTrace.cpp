#include "support/TestTrace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace test_support {

namespace {

struct TTraceFile {
  std::mutex mu;
  std::FILE* file = nullptr;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  TTraceFile() {
    if (const char* path = std::getenv("UPDATER_TEST_TRACE"); path && *path)
      file = std::fopen(path, "a");
  }
  ~TTraceFile() {
    if (file) std::fclose(file);
  }
};

TTraceFile& TraceFile() {
  static TTraceFile trace;
  return trace;
}

// The test that starts and how it ended, as the first and last words of its trace.
class TTraceListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& test) override {
    Trace(std::string("test ") + test.test_suite_name() + "." + test.name() + " starts");
  }
  void OnTestEnd(const testing::TestInfo& test) override {
    Trace(std::string("test ") + test.name() + (test.result()->Passed() ? " passed" : " failed"));
  }
};

// Listens from before main, so every test program that links this file leaves its trace.
const bool kListening = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new TTraceListener);  // gtest owns it
  return true;
}();

}  // namespace

void Trace(const std::string& line) {
  TTraceFile& trace = TraceFile();
  if (!trace.file) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - trace.start)
                      .count();
  std::lock_guard lock(trace.mu);
  std::fprintf(trace.file, "%7lld ms  %s\n", static_cast<long long>(ms), line.c_str());
  std::fflush(trace.file);
}

}  // namespace test_support
