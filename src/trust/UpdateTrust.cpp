/*
 * Gathers the update's trust settings from the INI files; only CAFILE goes through ReadSetting and
 * is resolved against `appPath`, the other two being plain strings.
 */
#include "trust/UpdateTrust.h"

#include "core/ConfigPath.h"
#include "core/IniFile.h"
#include "core/InstallationSettings.h"

TUpdateTrust ReadUpdateTrust(const TIniSource& ini, const std::string& configFile,
                             const std::string& appPath) {
  TUpdateTrust trust;
  trust.publicKey = ReadIniString(ini, configFile, "UPDATE", "PUBLICKEY");
  trust.product = ReadIniString(ini, configFile, "UPDATE", "PRODUCT");
  trust.caFile = ConfigPath(ReadSetting(ini, configFile, "CAFILE"), appPath);
  return trust;
}
