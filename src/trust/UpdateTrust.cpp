#include "trust/UpdateTrust.h"

#include "core/ConfigPath.h"
#include "core/IniFile.h"
#include "core/InstallationSettings.h"

TUpdateTrust ReadUpdateTrust(const std::string& configFile, const std::string& appPath) {
  TUpdateTrust trust;
  trust.publicKey = ReadIniString(configFile, "UPDATE", "PUBLICKEY");
  trust.product = ReadIniString(configFile, "UPDATE", "PRODUCT");
  trust.caFile = ConfigPath(ReadSetting(configFile, "CAFILE"), appPath);
  return trust;
}
