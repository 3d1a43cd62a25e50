/*
 * Hands out a new THostProcess for each pid asked about.
 */
#include "platform/posix/PosixProcessWatch.h"

#include "platform/posix/HostProcess.h"

std::unique_ptr<TWatchedProcess> TPosixProcessWatch::Watch(int64_t pid) {
  return std::make_unique<THostProcess>(pid);
}
