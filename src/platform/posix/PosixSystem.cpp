#include "platform/posix/PosixSystem.h"

#include "platform/posix/HostProcess.h"
#include "platform/posix/Ticks.h"

uint32_t TPosixSystem::Ticks() {
  return GetTickCount();
}

std::unique_ptr<TWatchedProcess> TPosixSystem::Watch(int64_t pid) {
  return std::make_unique<THostProcess>(pid);
}
