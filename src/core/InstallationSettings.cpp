/*
 * Looks a setting up in up to two INI files: first the one beside the configuration file, for a
 * key an installation may set, then the configuration file itself.
 */
#include "core/InstallationSettings.h"

#include <algorithm>
#include <optional>

#include "core/IniFile.h"
#include "core/StateFileName.h"

std::string SettingsFileBeside(const std::string& configFile) {
#ifdef _WIN32
  const std::size_t separator = configFile.find_last_of("/\\");
#else
  const std::size_t separator = configFile.rfind('/');
#endif
  return configFile.substr(0, separator + 1) + kSettingsFileName;  // npos + 1 is 0
}

std::string ReadSetting(const TIniSource& ini, const std::string& configFile,
                        std::string_view key) {
  const std::string name(key);
  // This comparison heeds case, unlike the INI lookup, so callers must spell the key in capitals
  // as the table does.
  if (std::ranges::find(kInstallationKeys, key) != kInstallationKeys.end())
    if (std::optional<std::string> own =
            FindIniString(ini, SettingsFileBeside(configFile), "UPDATE", name))
      return *own;
  return ReadIniString(ini, configFile, "UPDATE", name);
}
