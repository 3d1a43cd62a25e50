#include "publish/Publish.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/GlobalFunction.h"
#include "core/IniFile.h"
#include "core/ListDate.h"
#include "publish/ConfigVersion.h"
#include "publish/ListText.h"
#include "publish/Output.h"
#include "publish/Refusal.h"
#include "publish/Release.h"
#include "trust/Minisign.h"

namespace fs = std::filesystem;

namespace {

std::string InfoVersion(const std::string& path) {
  return ReadIniString(path, "INFO", "VERSION");
}

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Installations that took the previous list refuse one published at or before its date.
void CheckPreviousDate(const std::string& oldList, std::int64_t now) {
  const std::string published = ReadIniString(oldList, "INFO", "PUBLISHED");
  if (published.empty()) return;  // a list from before dated lists
  const std::optional<std::int64_t> date = ParseListDate(published);
  if (!date)
    throw ERefusal("--previous " + oldList + ": [INFO] PUBLISHED \"" + published +
                   "\" is not a date of the form 2026-12-16T10:00:00Z");
  if (*date < now) return;
  throw ERefusal("--previous " + oldList + " was published at " + published + ", not before now (" +
                 FormatListDate(now) +
                 "): installations that took it would refuse this list as older; check this "
                 "machine's clock");
}

void CheckPrevious(const std::string& oldList, const std::string& version, std::int64_t now) {
  std::error_code error;
  if (!fs::is_regular_file(oldList, error))
    throw ERefusal("--previous " + oldList + ": no such file");
  const std::string old = InfoVersion(oldList);
  if (old.empty()) throw ERefusal("--previous " + oldList + " has no [INFO] VERSION");
  CheckPreviousDate(oldList, now);
  if (IsNewer(old, version)) return;
  throw ERefusal("version \"" + version + "\" does not sort after \"" + old + "\" of " + oldList +
                 ": installations compare versions byte by byte, so they would never take this "
                 "release (for example \"1.10\" sorts before \"1.9\"; \"1.9.1\" or \"1.9a\" sort "
                 "after it)");
}

// The list must be writable where asked, checked before anything is written, and must not
// land in the release it describes.
void CheckOutput(const std::optional<std::string>& output, const std::string& dir) {
  if (!output) return;
  std::error_code error;
  const fs::path parent = fs::absolute(*output).parent_path();
  if (!fs::is_directory(parent, error))
    throw ERefusal("-o " + *output + ": no directory " + parent.string());
  if (fs::equivalent(parent, dir, error))
    throw ERefusal("-o " + *output + " lies in the release directory " + dir +
                   "; write the list elsewhere");
}

std::string ListName(const std::optional<std::string>& output) {
  return output ? fs::path(*output).filename().string() : std::string();
}

// The "RW..." line of a --public-key value: the key itself, or a minisign .pub file.
std::string KeyLine(const std::string& value) {
  minisign::TPublicKey key;
  if (minisign::ParsePublicKey(value, key).Ok()) return value;
  std::error_code error;
  if (fs::is_regular_file(value, error)) {
    std::string text = ReadWholeFile(value);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::string line = text.substr(text.rfind('\n') + 1);  // npos + 1 is 0
    if (minisign::ParsePublicKey(text, key).Ok()) return line;
  }
  throw ERefusal("--public-key " + value +
                 " is neither a minisign public key (\"RW...\") nor a .pub file holding one");
}

std::string JoinedKeys(const std::vector<std::string>& values) {
  std::string joined;
  for (const std::string& value : values) {
    if (!joined.empty()) joined += ',';
    joined += KeyLine(value);
  }
  return joined;
}

// The product of the release: --product, else what its Config.ini `config` names. The two must
// agree, or installations that took the release would refuse its own lists.
std::string ReleaseProduct(const std::optional<std::string>& given, const std::string& config) {
  const std::string named = ReadIniString(config, "UPDATE", "PRODUCT");
  if (!given || named.empty()) return given.value_or(named);
  if (*given == named) return named;
  throw ERefusal("--product " + *given + " differs from [UPDATE] PRODUCT \"" + named + "\" of " +
                 config + ": installations that took this release would refuse its lists");
}

// The release's Config.ini with VERSION (and PUBLICKEY and PRODUCT, when given) set, checked by
// reading it back the updater's way.
std::string ConfigText(const std::string& source, const std::string& version,
                       const std::vector<std::string>& keys, const std::string& product) {
  const std::string publicKey = JoinedKeys(keys);
  std::string text = WithInfoVersion(ReadWholeFile(source), version);
  if (!publicKey.empty()) text = WithIniValue(text, "UPDATE", "PUBLICKEY", publicKey);
  if (!product.empty()) text = WithIniValue(text, "UPDATE", "PRODUCT", product);
  const fs::path probe = fs::temp_directory_path() / "updater-publish-config-XXXXXX";
  std::string probePath = probe.string();
  const int fd = ::mkstemp(probePath.data());
  if (fd < 0)
    throw std::runtime_error("cannot create a scratch file in " + probe.parent_path().string());
  ::close(fd);
  std::string readBack;
  std::string keysBack;
  std::string productBack;
  try {
    ReplaceFile(probePath, text);
    readBack = InfoVersion(probePath);
    keysBack = ReadIniString(probePath, "UPDATE", "PUBLICKEY");
    productBack = ReadIniString(probePath, "UPDATE", "PRODUCT");
  } catch (...) {
    ::unlink(probePath.c_str());
    throw;
  }
  ::unlink(probePath.c_str());
  if (readBack != version)
    throw ERefusal("--config " + source + ": cannot set [INFO] VERSION in this file");
  if (!publicKey.empty() && keysBack != publicKey)
    throw ERefusal("--config " + source + ": cannot set [UPDATE] PUBLICKEY in this file");
  if (productBack != product)
    throw ERefusal("--config " + source + ": cannot set [UPDATE] PRODUCT in this file");
  return text;
}

TListEntry Describe(const TReleaseFile& file, const std::optional<std::string>& configText) {
  if (configText && file.name == kConfigName) {
    TSha256 hash;
    hash.Update(configText->data(), configText->size());
    return {file.name, static_cast<std::int64_t>(configText->size()), hash.Final()};
  }
  const TFileDigest digest = DigestFile(file.path);
  return {file.name, digest.size, digest.sha256};
}

}  // namespace

void Publish(const TOptions& options, std::ostream& listOut, std::ostream& warnings) {
  const std::int64_t now = Now();
  if (options.previousList) CheckPrevious(*options.previousList, options.version, now);
  CheckOutput(options.output, options.dir);
  const std::string configPath = (fs::path(options.dir) / kConfigName).string();
  const std::string product =
      ReleaseProduct(options.product, options.config ? *options.config : configPath);
  std::optional<std::string> configText;
  if (options.config)
    configText = ConfigText(*options.config, options.version, options.publicKeys, product);
  const std::vector<TReleaseFile> files =
      ScanRelease(options.dir, configText ? kConfigName : "", ListName(options.output));

  std::vector<TListEntry> entries;
  for (const TReleaseFile& file : files) entries.push_back(Describe(file, configText));
  TListDates dates{now, std::nullopt};
  if (options.expiresDays) dates.expires = now + std::int64_t{*options.expiresDays} * 86400;
  const std::string list = ListText(options.version, product, dates, options.baseUrl, entries);

  if (configText) ReplaceFile(configPath, *configText);
  if (options.output)
    ReplaceFile(*options.output, list);
  else
    listOut << list << std::flush;
  if (!configText && InfoVersion(configPath) != options.version)
    warnings << "updater-publish: warning: " << options.dir << " holds no " << kConfigName
             << " whose [INFO] VERSION is " << options.version
             << ": installations will never record this update and will download it again on "
                "every run; add one, or use --config\n";
}
