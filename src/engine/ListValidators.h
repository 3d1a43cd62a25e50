#pragma once
// What the server said of the saved list when it was last fetched whole (its ETag and
// Last-Modified), kept beside it with the digest of the copy they describe: an unattended check
// then asks for the list only if it changed, and takes the saved copy only while it is still
// the one the server described.
#include <optional>
#include <string>

#include "trust/Sha256.h"

class TRunFiles;

struct TListValidators {
  std::string listName;  // the saved list's name in the application directory
  std::string etag;
  std::string lastModified;
  TSha256Digest sha256{};  // of the saved copy they describe
};

// The saved list `listFile` with the validators recorded for it; nothing when there is no
// record for that list, no validator in it, or no saved copy of at most `limit` bytes.
struct TSavedListCopy {
  TListValidators validators;
  std::string bytes;
  // The copy is still the one the record describes.
  bool Intact() const;
};
std::optional<TSavedListCopy> ReadSavedListCopy(TRunFiles& files, const std::string& appPath,
                                                const std::string& listFile, std::size_t limit);

// Records the validators of the list saved as `listFile` with the digest of `bytes`, or removes
// the record when the server gave neither validator. Throws EFileError with path and reason.
void KeepListValidators(TRunFiles& files, const std::string& appPath, const std::string& listFile,
                        const std::string& etag, const std::string& lastModified,
                        const std::string& bytes);
