#include "engine/UpdateState.h"

#include <cerrno>
#include <chrono>
#include <string_view>

#include "core/FileError.h"
#include "core/IniFile.h"
#include "core/ListDate.h"
#include "core/StateFileName.h"
#include "engine/RunFiles.h"

namespace {

constexpr std::string_view kPrefix = "PUBLISHED=";

// More than the one line ever holds: a longer file is not one of ours.
constexpr std::size_t kMaxStateSize = 256;

// The value of an [INFO] key of the list; nothing when the key is absent. An empty value is
// given, and is no date.
std::optional<std::string> InfoValue(const TMemIniFile& list, const char* key) {
  static const std::string kAbsent = "\n";  // no value can hold a line break
  std::string value = list.ReadString("INFO", key, kAbsent);
  if (value == kAbsent) return std::nullopt;
  return value;
}

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::optional<std::int64_t> ReadNewestPublished(TRunFiles& files, const std::string& appPath) {
  const std::optional<std::string> text =
      files.ReadSmallFile(appPath + kStateFileName, kMaxStateSize);
  if (!text || !text->starts_with(kPrefix) || !text->ends_with('\n')) return std::nullopt;
  std::string_view value(*text);
  value.remove_prefix(kPrefix.size());
  value.remove_suffix(1);
  return ParseListDate(value);
}

void WriteNewestPublished(TRunFiles& files, const std::string& appPath, std::int64_t published) {
  const std::string line = std::string(kPrefix) + FormatListDate(published) + "\n";
  files.WriteWhole(appPath + kStateFileName, appPath + kStateWorkFileName, line);
}

TListFreshnessCheck CheckSavedListFreshness(const TIniSource& ini, TRunFiles& files,
                                            const std::string& listFile,
                                            const std::string& appPath) {
  const TMemIniFile list(ini, listFile);
  const std::optional<std::int64_t> seen = ReadNewestPublished(files, appPath);
  TListFreshnessCheck check;
  check.verdict =
      JudgeFreshness(InfoValue(list, "PUBLISHED"), InfoValue(list, "EXPIRES"), seen, Now());
  const std::optional<std::int64_t> published = check.verdict.published;
  if (check.verdict.freshness != TFreshness::Fresh || !published || (seen && *seen >= *published))
    return check;
  try {
    WriteNewestPublished(files, appPath, *published);
  } catch (const EFileError& e) {
    check.stateError = e.what();
  }
  return check;
}
