#include "trust/UpdateTrust.h"

#include "core/ConfigPath.h"
#include "core/IniFile.h"

TUpdateTrust ReadUpdateTrust(const std::string& configFile, const std::string& appPath) {
  TUpdateTrust trust;
  trust.publicKey = ReadIniString(configFile, "UPDATE", "PUBLICKEY");
  trust.caFile = ConfigPath(ReadIniString(configFile, "UPDATE", "CAFILE"), appPath);
  return trust;
}
