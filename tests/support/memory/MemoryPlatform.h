#pragma once
// A platform of the tests' own: files in memory, HTTP from a table, a clock a test moves. A run
// on it needs no temporary directory, no socket and no event loop.
#include "engine/RunPlatform.h"
#include "support/memory/MemoryFiles.h"
#include "support/memory/MovableClock.h"
#include "support/memory/TableHttpClient.h"

namespace test_support {

struct TMemoryPlatform {
  TTableHttp http;
  TMemoryFiles files;
  TMovableClock clock;
  TClockEvents events{clock};
  TEndedProcesses processes;

  // Read as they are, as on Linux.
  TRunPlatform Platform() { return TRunPlatform{http, files, events, clock, processes}; }
};

}  // namespace test_support
