#pragma once
// The application a run waits for, as it was when the run was told of it: a process that the
// system later gives the same id is another one, and is never waited for.
#include <cstdint>
#include <optional>

#include "engine/EventPump.h"

class THostProcess : public TWatchedProcess {
 public:
  // How the process is told apart from a later one of its id: a pidfd, or, where the kernel
  // has no pidfd_open, its start time in /proc, which counts in clock ticks (10 ms): a later
  // process started within the tick the host started in would pass for it.
  enum class TBy { Handle, StartTime };

  // A process that does not exist now, or has ended (a zombie), has ended for good.
  explicit THostProcess(int64_t pid, TBy by = TBy::Handle);
  ~THostProcess() override;
  THostProcess(const THostProcess&) = delete;
  THostProcess& operator=(const THostProcess&) = delete;

  bool Running() override;

 private:
  void TakeStartTime();

  int64_t pid_;
  int pidfd_ = -1;
  std::optional<uint64_t> started_;  // without a pidfd: when the process started, since boot
};
