/*
 * Keeps the newest accepted publication date in a small text file, so that a saved list can be
 * judged against it. The check reads the recorded date, judges the list by it and by the clock,
 * and rewrites the file when the list is fresh and newer. The reader takes a date line with an
 * optional signer line and treats any other content as no record at all.
 */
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
constexpr std::string_view kSignersPrefix = "SIGNEDBY=";

// More than the two lines ever hold, with as many signers as a root may name: a longer file
// is not one of ours.
constexpr std::size_t kMaxStateSize = 2048;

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
    // Without a further comma the whole rest is the id, and the second min keeps the removal
    // within the text. "A,B" cuts at 1 and leaves "B", which cuts at its size 1 and leaves
    // nothing. "A,,B" gives an empty id in the middle.
    const std::size_t comma = std::min(text.find(','), text.size());
    ids.emplace_back(text.substr(0, comma));
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return ids;
}

}  // namespace

std::optional<TNewestPublished> ReadNewestState(TRunFiles& files, const std::string& appPath) {
  const std::optional<std::string> text =
      files.ReadSmallFile(appPath + kStateFileName, kMaxStateSize);
  // The line break required here guarantees that the search below finds one, and the prefix holds
  // none, so the length computed for the date cannot go negative.
  if (!text || !text->starts_with(kPrefix) || !text->ends_with('\n')) return std::nullopt;
  std::string_view rest(*text);
  const std::size_t firstEnd = rest.find('\n');
  const std::optional<std::int64_t> date =
      ParseListDate(rest.substr(kPrefix.size(), firstEnd - kPrefix.size()));
  if (!date) return std::nullopt;
  TNewestPublished state{*date, std::nullopt};
  rest.remove_prefix(firstEnd + 1);
  if (rest.empty()) return state;
  // The second line, and nothing after it.
  if (!rest.starts_with(kSignersPrefix) || rest.find('\n') != rest.size() - 1) return std::nullopt;
  // The final line break is left out: "SIGNEDBY=ID1,ID2\n" has 17 characters, less 1 and the
  // prefix's 9 leaves the 7 of "ID1,ID2".
  state.signedBy =
      SplitIds(rest.substr(kSignersPrefix.size(), rest.size() - 1 - kSignersPrefix.size()));
  return state;
}

std::optional<std::int64_t> ReadNewestPublished(TRunFiles& files, const std::string& appPath) {
  const std::optional<TNewestPublished> state = ReadNewestState(files, appPath);
  if (!state) return std::nullopt;
  return state->published;
}

void WriteNewestPublished(TRunFiles& files, const std::string& appPath, std::int64_t published,
                          const std::vector<std::string>& signedBy) {
  std::string text = std::string(kPrefix) + FormatListDate(published) + "\n";
  // Without signers the second line is left out, and the state reads back with signedBy unset
  // rather than as an empty list.
  if (!signedBy.empty()) {
    text += kSignersPrefix;
    // Ids are joined unescaped, so one must hold neither a comma nor a line break to read back
    // whole.
    for (std::size_t i = 0; i < signedBy.size(); ++i) text += (i ? "," : "") + signedBy[i];
    text += "\n";
  }
  files.WriteWhole(appPath + kStateFileName, appPath + kStateWorkFileName, text);
}

TListFreshnessCheck CheckSavedListFreshness(const TIniSource& ini, TRunFiles& files,
                                            const std::string& listFile, const std::string& appPath,
                                            std::optional<std::int64_t> maxAhead,
                                            const std::vector<std::string>& signedBy) {
  const TMemIniFile list(ini, listFile);
  const std::optional<std::int64_t> seen = ReadNewestPublished(files, appPath);
  TListFreshnessCheck check;
  check.verdict = JudgeFreshness(InfoValue(list, "PUBLISHED"), InfoValue(list, "EXPIRES"), seen,
                                 Now(), maxAhead);
  const std::optional<std::int64_t> published = check.verdict.published;
  // An equal date writes nothing, so the signers already recorded for it stay. With 100 seen, a
  // list of 100 returns here and one of 101 is recorded; with nothing seen, any fresh dated list
  // is.
  if (check.verdict.freshness != TFreshness::Fresh || !published || (seen && *seen >= *published))
    return check;
  try {
    WriteNewestPublished(files, appPath, *published, signedBy);
  } catch (const EFileError& e) {
    // A failed write leaves the verdict as judged; the caller learns of it only through
    // stateError.
    check.stateError = e.what();
  }
  return check;
}
