#include "platform/LinuxPlatform.h"

#include "platform/curl/CurlClients.h"
#include "platform/posix/PosixRunFiles.h"
#include "platform/posix/PosixSystem.h"
#include "platform/qt/QtEventPump.h"
#include "platform/zstd/PatchDecoder.h"

TRunPlatform LinuxPlatform() {
  // Stateless bindings: one of each serves every run and thread.
  static TCurlClients http;
  static TPosixRunFiles files;
  static TQtEventPump events;
  static TPosixClock system;
  static TZstdPatchDecoder patches;
  return TRunPlatform{http, files, events, system, system, nullptr, &patches};
}
