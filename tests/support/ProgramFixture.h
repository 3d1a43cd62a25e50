#pragma once
// The built program in a temporary application directory, run as a host runs it: without a
// display, to its end, against the loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace test_support {

// Seconds since 1970, UTC, as the lists' dates count them.
inline std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Public, so that the cases' tables can reach the fixture through a plain reference.
class ProgramTest : public ::testing::Test {
 public:
  void SetUp() override {
    Server().reset();
    std::filesystem::copy_file(UPDATER_PATH, app / "updater");
  }
  // Config.ini naming the server's /list.ini, with `sections` between [UPDATE] and [INFO], and
  // the installed `version`.
  void WriteConfig(const std::string& version = "1.0", const std::string& sections = {}) {
    WriteFile(app / "Config.ini", "[UPDATE]\nLISTADDRESS=" + Server().url("/list.ini") + "\n" +
                                      sections + "[INFO]\nVERSION=" + version + "\n");
  }
  // The program with `args`, in its directory, with no display to open a window on.
  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), app / "updater");
    return RunProgram(args, app.path(), {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  }

  TempDir app;
};

}  // namespace test_support
