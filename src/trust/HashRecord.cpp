/*
 * Writes and recognises text records that tie a digest or a saved hashing state to a file stamp.
 * Reading does not parse the stamp: it rebuilds the prefix the writer would have made and compares
 * it, so a difference in any field rejects the record. Writer and reader must therefore keep the
 * same field order and spacing.
 */
#include "trust/HashRecord.h"

#include "trust/FileCheck.h"

namespace {

// Size 5, seconds 7 and nanoseconds 30 give "5 7.30": the nanoseconds are not padded, so this
// serves for comparing, not as a decimal time.
std::string StampText(const TFileStamp& stamp) {
  return std::to_string(stamp.size) + " " + std::to_string(stamp.seconds) + "." +
         std::to_string(stamp.nanoseconds);
}

// What follows `prefix` in `record`, or nullopt when the record does not start with it.
std::optional<std::string_view> After(std::string_view record, const std::string& prefix) {
  if (!record.starts_with(prefix)) return std::nullopt;
  return record.substr(prefix.size());
}

std::string PartialPrefix(const TFileStamp& stamp, const TSha256Digest& target,
                          std::string_view boot) {
  // The closing space ends the boot text, so boot "ab" does not match a record made for "abc".
  return "partial " + ToHex(target) + " " + StampText(stamp) + " " + std::string(boot) + " ";
}

}  // namespace

std::string DigestRecord(const TFileStamp& stamp, const TSha256Digest& digest) {
  return "sha256 " + StampText(stamp) + " " + ToHex(digest);
}

std::optional<TSha256Digest> RecordedDigest(std::string_view record, const TFileStamp& stamp) {
  const auto rest = After(record, "sha256 " + StampText(stamp) + " ");
  if (!rest) return std::nullopt;
  return ParseSha256(*rest);
}

std::string PartialRecord(const TFileStamp& stamp, const TSha256Digest& target,
                          std::string_view boot, std::string_view state) {
  return PartialPrefix(stamp, target, boot) + std::string(state);
}

std::optional<std::string> RecordedPartial(std::string_view record, const TFileStamp& stamp,
                                           const TSha256Digest& target, std::string_view boot) {
  if (boot.empty()) return std::nullopt;  // no way to tell a reboot
  const auto rest = After(record, PartialPrefix(stamp, target, boot));
  if (!rest || rest->empty()) return std::nullopt;
  return std::string(*rest);
}

std::optional<TSha256Digest> PartialTarget(std::string_view record) {
  constexpr std::string_view kHead = "partial ";
  constexpr std::size_t kHex = 64;
  // The size test comes first because it makes the index 72 (8 + 64) valid.
  if (!record.starts_with(kHead) || record.size() <= kHead.size() + kHex ||
      record[kHead.size() + kHex] != ' ')
    return std::nullopt;
  return ParseSha256(record.substr(kHead.size(), kHex));
}
