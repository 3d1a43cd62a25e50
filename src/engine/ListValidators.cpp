#include "engine/ListValidators.h"

#include <string_view>
#include <vector>

#include "core/GlobalFunction.h"
#include "core/StateFileName.h"
#include "engine/ConditionalRequest.h"
#include "engine/RunFiles.h"
#include "trust/FileCheck.h"

namespace {

// Four short lines; a longer file is not one of ours.
constexpr std::size_t kMaxRecordSize = 4096;

TSha256Digest DigestOf(const std::string& bytes) {
  TSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.Final();
}

// The value of "KEY=" in `text`'s lines; empty when there is none.
std::string LineValue(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
      return std::string(line.substr(key.size() + 1));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return {};
}

std::optional<TListValidators> ParseRecord(std::string_view text) {
  TListValidators v;
  v.listName = LineValue(text, "LIST");
  v.etag = LineValue(text, "ETAG");
  v.lastModified = LineValue(text, "LASTMODIFIED");
  const std::optional<TSha256Digest> digest = ParseSha256(LineValue(text, "SHA256"));
  if (v.listName.empty() || !digest) return std::nullopt;
  // A value that could not go out as a header line is no validator.
  if (!FitsHeaderValue(v.etag)) v.etag.clear();
  if (!FitsHeaderValue(v.lastModified)) v.lastModified.clear();
  if (v.etag.empty() && v.lastModified.empty()) return std::nullopt;
  v.sha256 = *digest;
  return v;
}

// The list's name in the application directory, whatever the system's separator.
std::string NameIn(const std::string& appPath, const std::string& listFile) {
  return listFile.starts_with(appPath) ? listFile.substr(appPath.size()) : GetUrlFileName(listFile);
}

}  // namespace

bool TSavedListCopy::Intact() const {
  return DigestOf(bytes) == validators.sha256;
}

std::optional<TSavedListCopy> ReadSavedListCopy(TRunFiles& files, const std::string& appPath,
                                                const std::string& listFile, std::size_t limit) {
  const std::optional<std::string> record =
      files.ReadSmallFile(appPath + kValidatorsFileName, kMaxRecordSize);
  if (!record) return std::nullopt;
  std::optional<TListValidators> validators = ParseRecord(*record);
  if (!validators || validators->listName != NameIn(appPath, listFile)) return std::nullopt;
  std::optional<std::string> bytes = files.ReadSmallFile(listFile, limit);
  if (!bytes) return std::nullopt;
  return TSavedListCopy{std::move(*validators), std::move(*bytes)};
}

void KeepListValidators(TRunFiles& files, const std::string& appPath, const std::string& listFile,
                        const std::string& etag, const std::string& lastModified,
                        const std::string& bytes) {
  const bool any = FitsHeaderValue(etag) || FitsHeaderValue(lastModified);
  if (!any) {
    files.Delete(appPath + kValidatorsFileName);
    return;
  }
  std::string text = "LIST=" + NameIn(appPath, listFile) + "\n";
  if (FitsHeaderValue(etag)) text += "ETAG=" + etag + "\n";
  if (FitsHeaderValue(lastModified)) text += "LASTMODIFIED=" + lastModified + "\n";
  text += "SHA256=" + ToHex(DigestOf(bytes)) + "\n";
  files.WriteWhole(appPath + kValidatorsFileName, appPath + kValidatorsWorkFileName, text);
}
