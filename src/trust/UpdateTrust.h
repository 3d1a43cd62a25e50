#pragma once
// Whom a run trusts: the key that signs the update list and the product the list must be for,
// both the vendor's (Config.ini), and the certificate authorities for https, the
// installation's (Updater.ini, else Config.ini). All are optional; without them a run trusts
// the system's store and takes the list as it comes.
#include <string>

class TIniSource;

struct TUpdateTrust {
  std::string publicKey;  // the minisign public key line "RW..."; empty: lists are not signed
  std::string product;    // the list's [INFO] PRODUCT must be this; empty: any list
  std::string caFile;     // absolute path of a PEM bundle; empty: the system's store

  bool SignedList() const { return !publicKey.empty(); }
};

// Reads PUBLICKEY and PRODUCT from [UPDATE] of `configFile`, and CAFILE as ReadSetting does; a
// relative CAFILE is taken from `appPath`, which ends with its separator.
TUpdateTrust ReadUpdateTrust(const TIniSource& ini, const std::string& configFile,
                             const std::string& appPath);
