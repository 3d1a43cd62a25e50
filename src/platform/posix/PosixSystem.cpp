#include "platform/posix/PosixSystem.h"

#include "platform/posix/Processes.h"
#include "platform/posix/Ticks.h"

uint32_t TPosixSystem::Ticks() {
  return GetTickCount();
}

bool TPosixSystem::ProcessRunning(int64_t pid) {
  return ::ProcessRunning(pid);
}
