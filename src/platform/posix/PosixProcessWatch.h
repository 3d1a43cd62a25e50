#pragma once
// Watching the host application's process on a POSIX system.
#include "engine/EventPump.h"

class TPosixProcessWatch : public TProcessWatch {
 public:
  std::unique_ptr<TWatchedProcess> Watch(int64_t pid) override;
};
