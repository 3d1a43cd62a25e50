#pragma once
// The command line of updater-publish.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  std::string dir;
  bool contentAddressed = false;  // files under files/<SHA-256>/NAME beside the list (-o)
  bool help = false;
};

// Throws ERefusal naming the option that is missing, repeated, unknown or unusable.
TOptions ParseOptions(const std::vector<std::string>& args);
// The text --help prints.
std::string UsageText();
// DAYS of an --expires: a whole number from 1 to 3650. Throws ERefusal otherwise.
int CheckedExpiresDays(const std::string& text);
