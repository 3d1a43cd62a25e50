#pragma once
// The root of trust: a small signed INI document, root/N.ini beside the list, that names the
// keys that may sign lists and how many of them must, its own version and expiry, and the keys
// and the count that may sign the next version. Version 0 is PUBLICKEY of Config.ini.
//
//   [ROOT]
//   VERSION=2
//   EXPIRES=2027-12-01T00:00:00Z
//   THRESHOLD=2
//   KEY1=RWQ...
//   KEY2=RWQ...
//   ROOTTHRESHOLD=2
//   ROOTKEY1=RWQ...
//   ROOTKEY2=RWQ...
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "trust/Minisign.h"

// A root document is a few hundred bytes per key; far beyond that is not one.
constexpr std::size_t kMaxRootSize = 64 * 1024;
// More keys than any vendor has holders.
constexpr std::size_t kMaxRootKeys = 64;

struct TRootDocument {
  std::int64_t version = 0;
  std::optional<std::int64_t> expires;  // none for version 0
  std::size_t threshold = 1;            // list signatures needed
  std::vector<minisign::TPublicKey> keys;
  std::size_t rootThreshold = 1;  // signatures needed on the next version
  std::vector<minisign::TPublicKey> rootKeys;
};

// Reads a root document: section [ROOT] (names in any case; blank lines and lines starting with
// ';' or '#' skipped; CRLF accepted), VERSION from 1, EXPIRES as a list's date, KEYn and
// ROOTKEYn numbered from 1 without gaps, distinct keys, thresholds from 1 to the count of their
// keys. A key named twice, or any part that is not as said, fails the document.
minisign::TResult ParseRootDocument(std::string_view text, TRootDocument& root);

// Version 0: the keys of PUBLICKEY sign lists and the first version, one signature each.
TRootDocument RootFromPublicKeys(const std::vector<minisign::TPublicKey>& keys);
