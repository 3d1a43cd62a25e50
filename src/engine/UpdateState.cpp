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

// More than its few lines ever hold, with as many signers as a root may name: a longer file
// is not one of ours.
constexpr std::size_t kMaxStateSize = 2048;

// The key ids that signed the list which last raised a date, whichever channel it was for.
constexpr const char* kSignersKey = "SIGNEDBY";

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

// "A,B" -> {"A", "B"}; "" -> {}.
std::vector<std::string> SplitIds(std::string_view text) {
  std::vector<std::string> ids;
  while (!text.empty()) {
    const std::size_t comma = std::min(text.find(','), text.size());
    ids.emplace_back(text.substr(0, comma));
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return ids;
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

std::optional<TNewestPublished> ReadNewestState(TRunFiles& files, const std::string& appPath,
                                                const std::string& channel) {
  const std::optional<std::string> text =
      files.ReadSmallFile(appPath + kStateFileName, kMaxStateSize);
  if (!text) return std::nullopt;
  const std::optional<std::string> value = StateValue(*text, PublishedKey(channel));
  const std::optional<std::int64_t> date = value ? ParseListDate(*value) : std::nullopt;
  if (!date) return std::nullopt;
  TNewestPublished state{*date, std::nullopt};
  if (const std::optional<std::string> ids = StateValue(*text, kSignersKey))
    state.signedBy = SplitIds(*ids);
  return state;
}

std::optional<std::int64_t> ReadNewestPublished(TRunFiles& files, const std::string& appPath,
                                                const std::string& channel) {
  const std::optional<TNewestPublished> state = ReadNewestState(files, appPath, channel);
  if (!state) return std::nullopt;
  return state->published;
}

void WriteNewestPublished(TRunFiles& files, const std::string& appPath, std::int64_t published,
                          const std::string& channel, const std::vector<std::string>& signedBy) {
  std::string text =
      files.ReadSmallFile(appPath + kStateFileName, kMaxStateSize).value_or(std::string());
  text = WithStateValue(text, PublishedKey(channel), FormatListDate(published));
  std::string ids;
  for (std::size_t i = 0; i < signedBy.size(); ++i) ids += (i ? "," : "") + signedBy[i];
  // A date raised without a root says nothing of its keys: no signers of an older one stay.
  text = signedBy.empty() ? WithoutStateValue(text, kSignersKey)
                          : WithStateValue(text, kSignersKey, ids);
  files.WriteWhole(appPath + kStateFileName, appPath + kStateWorkFileName, text);
}

void ForgetNewestPublished(TRunFiles& files, const std::string& appPath) {
  const std::optional<std::string> text =
      files.ReadSmallFile(appPath + kStateFileName, kMaxStateSize);
  if (!text) return;
  files.WriteWhole(appPath + kStateFileName, appPath + kStateWorkFileName,
                   WithoutStateValue(WithoutStateKeys(*text, "PUBLISHED"), kSignersKey));
}

TListFreshnessCheck CheckSavedListFreshness(const TIniSource& ini, TRunFiles& files,
                                            const std::string& listFile, const std::string& appPath,
                                            const std::string& channel,
                                            std::optional<std::int64_t> maxAhead,
                                            const std::vector<std::string>& signedBy) {
  const TMemIniFile list(ini, listFile);
  const std::optional<std::int64_t> seen = ReadNewestPublished(files, appPath, channel);
  TListFreshnessCheck check;
  check.verdict = JudgeFreshness(InfoValue(list, "PUBLISHED"), InfoValue(list, "EXPIRES"), seen,
                                 Now(), maxAhead);
  const std::optional<std::int64_t> published = check.verdict.published;
  if (check.verdict.freshness != TFreshness::Fresh || !published || (seen && *seen >= *published))
    return check;
  try {
    WriteNewestPublished(files, appPath, *published, channel, signedBy);
  } catch (const EFileError& e) {
    check.stateError = e.what();
  }
  return check;
}
