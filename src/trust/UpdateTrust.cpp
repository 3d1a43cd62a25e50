#include "trust/UpdateTrust.h"

#include "core/IniFile.h"

TUpdateTrust ReadUpdateTrust(const std::string& configFile, const std::string& appPath) {
  TUpdateTrust trust;
  trust.publicKey = ReadIniString(configFile, "UPDATE", "PUBLICKEY");
  trust.caFile = ReadIniString(configFile, "UPDATE", "CAFILE");
  if (!trust.caFile.empty() && trust.caFile.front() != '/') trust.caFile = appPath + trust.caFile;
  return trust;
}
