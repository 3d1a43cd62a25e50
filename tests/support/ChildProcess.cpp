/*
 * Starts a program with posix_spawn, its input empty and its output going to files, and follows it
 * by polling waitpid. Running alone reaps the child, filling status_ and setting ended_.
 * ExitedWith, ExitCode, KilledBy and Describe only read those two, so they learn of the end only
 * after Running, WaitFor or WaitUntil has seen it.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support {

namespace {

constexpr std::chrono::milliseconds kPoll{1};

std::string NameOf(const std::string& assignment) {
  return assignment.substr(0, assignment.find('='));
}

// The inherited environment with `changes` applied.
std::vector<std::string> MergeEnv(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool changed = false;
    // A bare "DISPLAY" has no '=', so NameOf returns it whole and it matches the inherited
    // "DISPLAY=:0".
    for (const auto& c : changes) changed = changed || NameOf(c) == NameOf(entry);
    if (!changed) env.push_back(entry);
  }
  // Bare names stop here: their inherited entry was left out above and nothing takes its place.
  for (const auto& c : changes)
    if (c.find('=') != std::string::npos) env.push_back(c);
  return env;
}

// The pointers lead into `strings`, which must stay alive and unchanged while they are used; the
// null ends the list as posix_spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Owns spawn file actions for the duration of one posix_spawn.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, options.outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (options.errPath.empty()) {
    // Actions run in the order added, so stdout is already the file here. Sharing its one file
    // offset keeps the two streams from overwriting each other.
    posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, options.errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // Added after the opens, so relative output paths count from the parent's directory, while a
  // relative program path counts from `cwd`.
  posix_spawn_file_actions_addchdir_np(actions.get(), options.cwd.c_str());
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = MergeEnv(options.env);
  // The error comes back as the result, not in errno. An empty argv throws at at(0), before
  // anything is started.
  const int err = posix_spawn(&pid_, args.at(0).c_str(), actions.get(), nullptr,
                              Pointers(args).data(), Pointers(env).data());
  if (err != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(err));
}

ChildProcess::~ChildProcess() {
  if (Running()) {
    Kill();
    WaitFor(std::chrono::seconds(10));
  }
}

bool ChildProcess::Running() {
  // Once reaped, the id may pass to another process, so ended_ keeps this and Kill away from it.
  if (ended_) return false;
  const pid_t r = waitpid(pid_, &status_, WNOHANG);
  if (r == pid_ || (r < 0 && errno == ECHILD)) ended_ = true;
  return !ended_;
}

void ChildProcess::Kill() {
  if (!ended_) kill(pid_, SIGKILL);
}

bool ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  // WaitUntil gives false both for an ended child and for a passed limit; the last Running tells
  // them apart and catches an end during the final sleep.
  return WaitUntil([] { return false; }, limit) || !Running();
}

bool ChildProcess::WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // With a limit of zero the loop is never entered and `ready` is not asked.
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    if (!Running()) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

bool ChildProcess::ExitedWith(int code) const {
  return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == code;
}

int ChildProcess::ExitCode() const {
  return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool ChildProcess::KilledBy(int signal) const {
  return ended_ && WIFSIGNALED(status_) && WTERMSIG(status_) == signal;
}

std::string ChildProcess::Describe() const {
  if (!ended_) return "running";
  if (WIFEXITED(status_)) return "exited with " + std::to_string(WEXITSTATUS(status_));
  if (WIFSIGNALED(status_)) return "killed by signal " + std::to_string(WTERMSIG(status_));
  return "ended with wait status " + std::to_string(status_);
}

}  // namespace test_support
