#pragma once
// A long-lived process given a chosen id, as the system gives the id of a process that has
// ended to a later one: how a test makes a reused id happen at once instead of by chance.
// POSIX (Linux) only.
#include <sys/types.h>

#include <string>

namespace test_support {

class ProcessAtPid {
 public:
  // Starts "sleep 60" as process `pid`, which must be free. Choosing an id needs clone3 with
  // set_tid (Linux 5.5) and the right to choose (CAP_SYS_ADMIN or CAP_CHECKPOINT_RESTORE).
  explicit ProcessAtPid(pid_t pid);
  ~ProcessAtPid();  // kills and reaps it
  ProcessAtPid(const ProcessAtPid&) = delete;
  ProcessAtPid& operator=(const ProcessAtPid&) = delete;

  bool Started() const { return pid_ > 0; }
  // Why it could not be started.
  const std::string& Why() const { return why_; }
  // True while it runs (it is never reaped before the end).
  bool Running() const;

 private:
  pid_t pid_ = -1;
  std::string why_;
};

}  // namespace test_support
