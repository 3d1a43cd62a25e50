#pragma once
// What the updater remembers between runs, in the application directory: the newest PUBLISHED
// of any update list it has verified, so that an older signed list is never taken again. The
// file (kStateFileName) holds one line, "PUBLISHED=2026-12-16T10:00:00Z", and, once a list was
// verified with it, a second naming the key ids that signed that list, "SIGNEDBY=ID1,ID2": when
// the trusted keys change, a date raised by a key no longer trusted is forgotten.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ListFreshness.h"

class TIniSource;
class TRunFiles;

// The recorded date. Nothing when the file is missing, not a regular file of its own (a
// symlink is not followed), or does not hold that one line: "none seen".
std::optional<std::int64_t> ReadNewestPublished(TRunFiles& files, const std::string& appPath);
// Records `published` as a new file renamed over the state file, never written through
// whatever held the name. Throws EFileError with the path and the system's reason.
void WriteNewestPublished(TRunFiles& files, const std::string& appPath, std::int64_t published,
                          const std::vector<std::string>& signedBy = {});

struct TNewestPublished {
  std::int64_t published = 0;
  std::optional<std::vector<std::string>> signedBy;  // key ids; nothing for a one-line state
};
// The recorded date and, when the file names them, the keys that raised it.
std::optional<TNewestPublished> ReadNewestState(TRunFiles& files, const std::string& appPath);

struct TListFreshnessCheck {
  TFreshnessVerdict verdict;
  std::string stateError;  // why the state could not be raised; empty when it was or need not be
};

// Judges the saved, verified list `listFile` against the state and the system clock, and when
// it is fresh and newer than the state, raises the state to its PUBLISHED, recording the key
// ids `signedBy` with it. With `maxAhead`, a list published more than that many seconds ahead
// of the clock is not fresh.
TListFreshnessCheck CheckSavedListFreshness(const TIniSource& ini, TRunFiles& files,
                                            const std::string& listFile, const std::string& appPath,
                                            std::optional<std::int64_t> maxAhead = std::nullopt,
                                            const std::vector<std::string>& signedBy = {});
