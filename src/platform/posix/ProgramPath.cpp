/*
 * Finds the program and the working directory through error codes, so a failed lookup yields a
 * fallback value, not an exception.
 */
#include "platform/posix/ProgramPath.h"

#include <filesystem>
#include <system_error>

std::string ProgramPath() {
  std::error_code error;
  std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
  // A link target without any '/' counts as not found.
  if (error || exe.find('/') == std::string::npos) return {};
  return exe;
}

std::string CurrentDirectory() {
  std::error_code error;
  const std::string cwd = std::filesystem::current_path(error).string();
  return error ? std::string("./") : cwd;
}
