#pragma once
// The update list itself.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "publish/InfoLines.h"
#include "trust/Sha256.h"

// A patch that turns the installed file of digest `from` into this release's file.
struct TListPatch {
  std::string url;  // PATCHn_k
  TSha256Digest from{};
  std::int64_t size = 0;
  TSha256Digest sha256{};
};

struct TListEntry {
  std::string name;
  std::string url;  // FILEn
  std::int64_t size = 0;
  TSha256Digest sha256{};
  std::vector<TListPatch> patches;
};

// When the list was written and, optionally, until when installations may take it: seconds
// since 1970, UTC.
struct TListDates {
  std::int64_t published = 0;
  std::optional<std::int64_t> expires;
};

// [INFO] VERSION, PRODUCT (unless empty), PUBLISHED and EXPIRES and then `moreInfo` in its
// order, then FILEn, VERSIONn, SIZEn and SHA256n for each entry in the given order, each
// followed by its patches' keys.
std::string ListText(const std::string& version, const std::string& product,
                     const TListDates& dates, const std::vector<TListEntry>& entries,
                     const TInfoLines& moreInfo = {});
