#pragma once
// The Config.ini a release brings (--config): the vendor's file with the new version, keys and
// product.
#include <optional>
#include <string>
#include <vector>

// The product of the release: `given` (--product), else what its Config.ini `config` names. The
// two must agree, or installations that took the release would refuse its own lists. Throws
// ERefusal when they differ.
std::string ReleaseProduct(const std::optional<std::string>& given, const std::string& config);

// The text of `source` with [INFO] VERSION set to `version`, [UPDATE] PUBLICKEY set to `keys`
// when they are given (key lines or .pub files) and [UPDATE] PRODUCT to `product` unless it is
// empty; checked by reading it back the updater's way. Throws ERefusal when a key is none or the
// file cannot take the values.
std::string ReleaseConfigText(const std::string& source, const std::string& version,
                              const std::vector<std::string>& keys, const std::string& product);
