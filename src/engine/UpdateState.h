#pragma once
// What the updater remembers between runs, in the application directory: the newest PUBLISHED
// of any update list it has verified, so that an older signed list is never taken again, and the
// installation's rollout share. The file (kStateFileName) holds lines such as
// "PUBLISHED=2026-12-16T10:00:00Z" (a channel other than stable: "PUBLISHED.beta=...") and
// "SHARE=0.123456789"; once a list was verified with a root, "SIGNEDBY=ID1,ID2" names the key
// ids that signed the list which last raised a date: when the trusted keys change, a date
// raised by a key no longer trusted is forgotten.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Channel.h"
#include "core/ListFreshness.h"

class TIniSource;
class TRunFiles;

// The recorded date. Nothing when the file is missing, not a regular file of its own (a
// symlink is not followed), or does not hold that one line: "none seen".
std::optional<std::int64_t> ReadNewestPublished(TRunFiles& files, const std::string& appPath,
                                                const std::string& channel = kDefaultChannel);
// Records `published` as a new file renamed over the state file, never written through
// whatever held the name. Throws EFileError with the path and the system's reason.
void WriteNewestPublished(TRunFiles& files, const std::string& appPath, std::int64_t published,
                          const std::string& channel = kDefaultChannel,
                          const std::vector<std::string>& signedBy = {});
// One line of the state, by the same rules; WriteStateValue keeps every other line.
std::optional<std::string> ReadStateValue(TRunFiles& files, const std::string& appPath,
                                          const std::string& key);
void WriteStateValue(TRunFiles& files, const std::string& appPath, const std::string& key,
                     const std::string& value);

struct TNewestPublished {
  std::int64_t published = 0;
  std::optional<std::vector<std::string>> signedBy;  // key ids; nothing when none were kept
};
// The recorded date of `channel` and, when the file names them, the keys that raised a date.
std::optional<TNewestPublished> ReadNewestState(TRunFiles& files, const std::string& appPath,
                                                const std::string& channel = kDefaultChannel);
// Forgets every channel's date and its signers; the rest of the state (the share) stays.
void ForgetNewestPublished(TRunFiles& files, const std::string& appPath);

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
                                            const std::string& channel = kDefaultChannel,
                                            std::optional<std::int64_t> maxAhead = std::nullopt,
                                            const std::vector<std::string>& signedBy = {});
