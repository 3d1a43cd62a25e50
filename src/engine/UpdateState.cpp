#include "engine/UpdateState.h"

#include <cerrno>
#include <chrono>
#include <string_view>

#include "core/FileError.h"
#include "core/IniFile.h"
#include "core/ListDate.h"
#include "core/StateFileName.h"
#include "core/StateLines.h"
#include "engine/RunFiles.h"

namespace {

// More than its few lines ever hold: a longer file is not one of ours.
constexpr std::size_t kMaxStateSize = 1024;

// Each channel has its own newest list: one taken from beta does not make stable's look old.
std::string PublishedKey(const std::string& channel) {
  return channel == kDefaultChannel ? "PUBLISHED" : "PUBLISHED." + channel;
}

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

std::optional<std::string> ReadStateValue(TRunFiles& files, const std::string& appPath,
                                          const std::string& key) {
  const std::optional<std::string> text =
      files.ReadSmallFile(appPath + kStateFileName, kMaxStateSize);
  return text ? StateValue(*text, key) : std::nullopt;
}

void WriteStateValue(TRunFiles& files, const std::string& appPath, const std::string& key,
                     const std::string& value) {
  const std::string text =
      files.ReadSmallFile(appPath + kStateFileName, kMaxStateSize).value_or(std::string());
  files.WriteWhole(appPath + kStateFileName, appPath + kStateWorkFileName,
                   WithStateValue(text, key, value));
}

std::optional<std::int64_t> ReadNewestPublished(TRunFiles& files, const std::string& appPath,
                                                const std::string& channel) {
  const std::optional<std::string> value = ReadStateValue(files, appPath, PublishedKey(channel));
  return value ? ParseListDate(*value) : std::nullopt;
}

void WriteNewestPublished(TRunFiles& files, const std::string& appPath, std::int64_t published,
                          const std::string& channel) {
  WriteStateValue(files, appPath, PublishedKey(channel), FormatListDate(published));
}

TListFreshnessCheck CheckSavedListFreshness(const TIniSource& ini, TRunFiles& files,
                                            const std::string& listFile, const std::string& appPath,
                                            const std::string& channel) {
  const TMemIniFile list(ini, listFile);
  const std::optional<std::int64_t> seen = ReadNewestPublished(files, appPath, channel);
  TListFreshnessCheck check;
  check.verdict =
      JudgeFreshness(InfoValue(list, "PUBLISHED"), InfoValue(list, "EXPIRES"), seen, Now());
  const std::optional<std::int64_t> published = check.verdict.published;
  if (check.verdict.freshness != TFreshness::Fresh || !published || (seen && *seen >= *published))
    return check;
  try {
    WriteNewestPublished(files, appPath, *published, channel);
  } catch (const EFileError& e) {
    check.stateError = e.what();
  }
  return check;
}
