#include "platform/LinuxPlatform.h"

#include "platform/curl/CurlClients.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixProcessWatch.h"
#include "platform/posix/PosixRunFiles.h"
#include "platform/posix/SystemRandom.h"
#include "platform/qt/QtEventPump.h"
#include "platform/zstd/PatchDecoder.h"

TRunPlatform LinuxPlatform() {
  // Stateless bindings: one of each serves every run and thread.
  static TCurlClients http;
  static TPosixRunFiles files;
  static TQtEventPump events;
  static TPosixClock clock;
  static TPosixProcessWatch processes;
  static TSystemRandom random;
  static TZstdPatchDecoder patches;
  return TRunPlatform{http, files, events, clock, processes, nullptr, &random, &patches};
}
