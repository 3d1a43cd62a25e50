// Files named in Config.ini: which names stand as written and which are taken from the
// application's directory, on the platform the test runs on.
#include <gtest/gtest.h>

#include <string>

#include "core/ConfigPath.h"

namespace {

TEST(ConfigPath, RootedNamesStandAndOthersComeFromTheApplication) {
  const std::string app = "APP/";
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"update.log", "APP/update.log"},
      {"logs/update.log", "APP/logs/update.log"},
      {"../shared/ca.pem", "APP/../shared/ca.pem"},
      {"/var/log/update.log", "/var/log/update.log"},
      // Bytes that are not UTF-8 (a name in a code page) are a name like any other.
      {"\xc9\xfd\xbc\xb6.log", "APP/\xc9\xfd\xbc\xb6.log"},
#ifdef _WIN32
      {"C:\\ProgramData\\vendor\\ca.pem", "C:\\ProgramData\\vendor\\ca.pem"},
      {"d:/logs/update.log", "d:/logs/update.log"},
      {"\\logs\\update.log", "\\logs\\update.log"},
      {"\\\\server\\share\\ca.pem", "\\\\server\\share\\ca.pem"},
      {"logs\\update.log", "APP/logs\\update.log"},
      {"证书\\ca.pem", "APP/证书\\ca.pem"},
#else
      // Backslashes and drive letters are ordinary characters of a POSIX name.
      {"C:\\ProgramData\\ca.pem", "APP/C:\\ProgramData\\ca.pem"},
      {"\\logs\\update.log", "APP/\\logs\\update.log"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigPath(c.name, app), c.expected) << c.name;
}

}  // namespace
