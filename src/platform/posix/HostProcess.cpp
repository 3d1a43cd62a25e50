#include "platform/posix/HostProcess.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/posix/Processes.h"

THostProcess::THostProcess(int64_t pid, TBy by) : pid_(pid) {
  if (pid <= 0 || pid > INT_MAX) return;
  if (by == TBy::Handle) {
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    // No such process: it has ended. Any other refusal (an old kernel, a filter on system
    // calls) leaves the start time to tell it apart.
    if (pidfd_ >= 0 || errno == ESRCH) return;
  }
  TakeStartTime();
}

THostProcess::~THostProcess() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

void THostProcess::TakeStartTime() {
  started_ = ProcessStartTime(pid_);
}

bool THostProcess::Running() {
  if (pidfd_ >= 0) {
    // The pidfd becomes readable once its process has ended, whether reaped or not.
    pollfd ended{pidfd_, POLLIN, 0};
    return ::poll(&ended, 1, 0) == 0;
  }
  return started_ && ProcessStartTime(pid_) == started_;
}
