#pragma once
// A spawned process with bounded waits; one still running when its holder goes is killed.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

struct ChildOptions {
  std::vector<std::string> argv;
  // Changes to the inherited environment: "NAME=value" sets a variable, a bare "NAME"
  // removes it.
  std::vector<std::string> env;
  std::string cwd;
  std::string outPath;  // receives stdout, and stderr unless errPath is given
  std::string errPath;
};

class ChildProcess {
 public:
  // Throws std::runtime_error with the program and the reason when it cannot be started.
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // True while the child runs; reaps it once it has ended.
  bool Running();
  void Kill();
  // Waits up to `limit` for the child to end; false when it still runs.
  bool WaitFor(std::chrono::milliseconds limit);
  // Polls `ready` until it holds (true), the child ends or `limit` passes (false).
  bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit);

  bool ExitedWith(int code) const;
  // The exit code; -1 while it runs or when it did not exit normally.
  int ExitCode() const;
  bool KilledBy(int signal) const;
  // "running", "exited with 1", "killed by signal 9".
  std::string Describe() const;

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace test_support
