#pragma once
// What a file's notes say about its hash, so that a later run need not read it again:
// - a whole file's SHA-256, valid while the file keeps the stamp it had when hashed;
// - a cut-off download's hashing state, valid while the file keeps its stamp, in the same
//   boot (its bytes may never have left the page cache) and for the same listed file.
#include <optional>
#include <string>
#include <string_view>

#include "core/FileStamp.h"
#include "trust/Sha256.h"

inline const std::string kDigestNote = "user.updater.sha256";
inline const std::string kPartialNote = "user.updater.partial";

std::string DigestRecord(const TFileStamp& stamp, const TSha256Digest& digest);
// The digest, when `record` was made for exactly this stamp.
std::optional<TSha256Digest> RecordedDigest(std::string_view record, const TFileStamp& stamp);

std::string PartialRecord(const TFileStamp& stamp, const TSha256Digest& target,
                          std::string_view boot, std::string_view state);
// The saved hashing state, when `record` was made for this stamp, target and boot. The state
// is the hashing of the file's first stamp.size bytes.
std::optional<std::string> RecordedPartial(std::string_view record, const TFileStamp& stamp,
                                           const TSha256Digest& target, std::string_view boot);
// The listed file's SHA-256 that a partial `record` was made for, whatever else it says.
std::optional<TSha256Digest> PartialTarget(std::string_view record);
