/*
 * Runs a program for at most 60 seconds and collects its exit code and output through files in a
 * temporary directory.
 */
#include "support/RunProgram.h"

#include <chrono>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace test_support {

namespace {

constexpr auto kLimit = std::chrono::seconds(60);

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env) {
  const TempDir capture;
  const std::string outPath = capture / "out";
  const std::string errPath = capture / "err";
  ProgramResult result;
  {
    ChildProcess child({argv, env, cwd, outPath, errPath});
    const bool ended = child.WaitFor(kLimit);
    result.exitCode = child.ExitCode();
    // ExitCode gave -1 in this case; the note waits in err and is put after the captured text
    // below.
    if (!ended) result.err = "\n[killed after " + std::to_string(kLimit.count()) + " s]";
  }  // a child still running is killed here, before its output is read
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath) + result.err;
  return result;
}

}  // namespace test_support
