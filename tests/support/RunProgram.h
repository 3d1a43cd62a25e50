#pragma once
// Runs another program to its end, with a bounded wait, and keeps what it printed.
#include <string>
#include <vector>

namespace test_support {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally (killed, or over time)
  std::string out;
  std::string err;
};

// argv[0] is the program's path. Standard input is /dev/null. A program still running after
// 60 seconds is killed, and the result says so in `err`. `env` changes the inherited
// environment: "NAME=value" sets a variable, a bare "NAME" removes it.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env = {});

}  // namespace test_support
