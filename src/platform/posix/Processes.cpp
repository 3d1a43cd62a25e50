/*
 * Reads a process's start time from its stat line in /proc, and starts a command detached from
 * this process through posix_spawnp. The argument and environment arrays built for the spawn hold
 * borrowed pointers into argv, environ and the setting, so these must stay unchanged until the
 * spawn call returns.
 */
#include "platform/posix/Processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

std::optional<uint64_t> ProcessStartTime(int64_t pid) {
  if (pid <= 0) return std::nullopt;
  // For a pid that does not exist the stream fails to open and the text stays empty; the search
  // for the parenthesis then finds nothing and ends the call.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the name, which is in parentheses and may hold blanks and parentheses:
  // the state first, the start time twentieth.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string state;
  fields >> state;
  if (state.empty() || state == "Z" || state == "X") return std::nullopt;
  std::string skipped;
  // The state was the first field after the name, so skipping 18 more, the second to the
  // nineteenth, leaves the twentieth next.
  for (int i = 0; i < 18; ++i) fields >> skipped;
  uint64_t started = 0;
  if (!(fields >> started)) return std::nullopt;
  return started;
}

namespace {

// This process's environment with `setting` in place of its variable's own value.
std::vector<char*> EnvironmentWith(const std::string& setting) {
  std::vector<char*> env;
  const std::size_t equals = setting.find('=');
  // The prefix keeps its '=' so that only the same name matches: "LANG=C" gives "LANG=", which
  // drops "LANG=de" but keeps "LANGUAGE=de". A setting without '=' gives an empty prefix, and the
  // environment passes unchanged.
  const std::string prefix = setting.substr(0, equals == std::string::npos ? 0 : equals + 1);
  for (char** e = environ; *e; ++e)
    if (prefix.empty() || std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.push_back(*e);
  if (!prefix.empty()) env.push_back(const_cast<char*>(setting.c_str()));
  env.push_back(nullptr);
  return env;
}

}  // namespace

std::string StartDetached(const std::vector<std::string>& argv, const std::string& dir,
                          const std::string& setting) {
  if (argv.empty()) return "no command";
  // A relative path is the application's own, never one the caller's directory holds.
  const std::string& command = argv[0];
  const bool relative = command.find('/') != std::string::npos && !command.starts_with('/');
  // The directory's closing '/' is what joins the two: "/opt/app/" and "bin/run" give
  // "/opt/app/bin/run". The child still sees argv[0] as the caller wrote it.
  const std::string program = relative ? dir + command : command;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The change of directory happens in the child; this process stays where it is.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  std::vector<char*> env = EnvironmentWith(setting);
  // posix_spawnp returns the error number itself, so the reason comes from err and not from errno.
  const int err = posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return err == 0 ? std::string() : program + ": " + std::strerror(err);
}
