#include "support/ProcessAtPid.h"

#include <linux/sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace test_support {

ProcessAtPid::ProcessAtPid(pid_t pid) {
  // Made before the clone: the child of a threaded process may only exec.
  char program[] = "/bin/sleep";
  char seconds[] = "60";
  char* const argv[] = {program, seconds, nullptr};
  clone_args args{};
  args.exit_signal = SIGCHLD;
  args.set_tid = reinterpret_cast<uintptr_t>(&pid);
  args.set_tid_size = 1;
  const long got = ::syscall(SYS_clone3, &args, sizeof args);
  if (got == 0) {
    ::execv(program, argv);
    ::_exit(127);
  }
  if (got < 0) {
    why_ = std::string("clone3 with set_tid ") + std::to_string(pid) + ": " + std::strerror(errno);
    return;
  }
  pid_ = static_cast<pid_t>(got);
}

ProcessAtPid::~ProcessAtPid() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);  // SIGKILL cannot be held off: the wait is short
}

bool ProcessAtPid::Running() const {
  siginfo_t info{};
  return pid_ > 0 &&
         ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

}  // namespace test_support
