#pragma once
// The update list itself.
#include <cstdint>
#include <string>
#include <vector>

#include "Sha256.h"

struct TListEntry {
  std::string name;
  std::int64_t size = 0;
  TSha256Digest sha256{};
};

// [INFO] VERSION, then FILEn, VERSIONn, SIZEn and SHA256n for each entry in the given order.
std::string ListText(const std::string& version, const std::string& baseUrl,
                     const std::vector<TListEntry>& entries);
