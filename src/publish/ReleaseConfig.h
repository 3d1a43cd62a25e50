#pragma once
// The Config.ini a release brings (--config): the vendor's file with the new version and keys.
#include <string>
#include <vector>

// The text of `source` with [INFO] VERSION set to `version` and, when `keys` are given (key
// lines or .pub files), [UPDATE] PUBLICKEY set to them; checked by reading it back the
// updater's way. Throws ERefusal when a key is none or the file cannot take the values.
std::string ReleaseConfigText(const std::string& source, const std::string& version,
                              const std::vector<std::string>& keys);
