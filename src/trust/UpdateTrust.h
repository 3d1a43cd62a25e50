#pragma once
// What a vendor's Config.ini says about whom to trust: the key that signs the update list and
// the certificate authorities for https. Both are optional; without them a run trusts the
// system's store and takes the list as it comes.
#include <string>

struct TUpdateTrust {
  std::string publicKey;  // the minisign public key line "RW..."; empty: lists are not signed
  std::string caFile;     // absolute path of a PEM bundle; empty: the system's store

  bool SignedList() const { return !publicKey.empty(); }
};

// Reads PUBLICKEY and CAFILE from [UPDATE]; a relative CAFILE is taken from `appPath`, which
// ends with its separator.
TUpdateTrust ReadUpdateTrust(const std::string& configFile, const std::string& appPath);
