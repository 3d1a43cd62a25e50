#pragma once
// The command line of updater-publish.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "publish/RolloutOptions.h"

// The updater reads PATCHn_1 to PATCHn_8 of each entry.
inline constexpr int kMaxPatchesPerFile = 8;

struct TOptions {
  std::string version;
  std::string baseUrl;  // ends with '/'
  std::optional<std::string> previousList;
  std::optional<std::string> config;
  std::optional<std::string> output;      // standard output when absent
  std::optional<int> expiresDays;         // the list expires this many days after it is published
  std::vector<std::string> publicKeys;    // with --config: its PUBLICKEY, key lines or .pub files
  std::optional<std::string> product;     // the list's [INFO] PRODUCT, and the config's PRODUCT
  std::optional<std::int64_t> published;  // PUBLISHED instead of now: seconds since 1970, UTC
  std::vector<std::string> patchFrom;     // previous releases' installed trees, newest first
  std::optional<std::string> notes;       // the release's notes, a UTF-8 text file
  std::optional<std::string>
      notesUrl;  // where they are served; the base URL and their name if absent
  std::string dir;
  bool contentAddressed = false;  // files under files/<SHA-256>/NAME beside the list (-o)
  bool help = false;
  TRolloutOptions rollout;
  std::optional<TRaiseRollout> raise;  // --raise-rollout: no release, only OLD_LIST again
};

// Throws ERefusal naming the option that is missing, repeated, unknown or unusable.
TOptions ParseOptions(const std::vector<std::string>& args);
// The text --help prints.
std::string UsageText();
// DAYS of an --expires: a whole number from 1 to 3650. Throws ERefusal otherwise.
int CheckedExpiresDays(const std::string& text);
