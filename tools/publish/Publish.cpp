/*
 * Turns a release directory into an update list, optionally stamping the version into the
 * release's configuration file. Publish runs the refusing checks on the previous list and the
 * output path first, then builds the new configuration text and the list in memory, and only then
 * replaces the configuration and emits the list. A refusal or failure while preparing therefore
 * leaves both targets untouched. The configuration text passes from ConfigText through Describe to
 * the final write, so the listed size and hash belong to the bytes that are written.
 */
#include "Publish.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "ConfigVersion.h"
#include "GlobalFunction.h"
#include "ListText.h"
#include "Output.h"
#include "Refusal.h"
#include "Release.h"
#include "platform/IniFile.h"

namespace fs = std::filesystem;

namespace {

std::string InfoVersion(const std::string& path) {
  return ReadIniString(path, "INFO", "VERSION");
}

void CheckPrevious(const std::string& oldList, const std::string& version) {
  std::error_code error;
  // With the error_code overload, a path that cannot be examined yields false and ends in the
  // refusal below instead of a filesystem exception.
  if (!fs::is_regular_file(oldList, error))
    throw ERefusal("--previous " + oldList + ": no such file");
  const std::string old = InfoVersion(oldList);
  if (old.empty()) throw ERefusal("--previous " + oldList + " has no [INFO] VERSION");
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
  // A bare name such as "list.ini" has an empty parent path; making it absolute first yields the
  // current directory.
  const fs::path parent = fs::absolute(*output).parent_path();
  if (!fs::is_directory(parent, error))
    throw ERefusal("-o " + *output + ": no directory " + parent.string());
  // Compares the directories themselves, not their spelling, so "./release" or a symlink to it
  // also matches.
  if (fs::equivalent(parent, dir, error))
    throw ERefusal("-o " + *output + " lies in the release directory " + dir +
                   "; write the list elsewhere");
}

std::string ListName(const std::optional<std::string>& output) {
  return output ? fs::path(*output).filename().string() : std::string();
}

// The release's Config.ini with VERSION set, checked by reading it back the updater's way.
std::string ConfigText(const std::string& source, const std::string& version) {
  std::string text = WithInfoVersion(ReadWholeFile(source), version);
  const fs::path probe = fs::temp_directory_path() / "updater-publish-config-XXXXXX";
  std::string probePath = probe.string();
  // mkstemp overwrites the X's in place, so probePath names the real file only from here on.
  const int fd = ::mkstemp(probePath.data());
  if (fd < 0)
    throw std::runtime_error("cannot create a scratch file in " + probe.parent_path().string());
  ::close(fd);
  std::string readBack;
  try {
    ReplaceFile(probePath, text);
    readBack = InfoVersion(probePath);
  } catch (...) {
    ::unlink(probePath.c_str());
    throw;
  }
  ::unlink(probePath.c_str());
  if (readBack != version)
    throw ERefusal("--config " + source + ": cannot set [INFO] VERSION in this file");
  return text;
}

TListEntry Describe(const TReleaseFile& file, const std::optional<std::string>& configText) {
  // The file on disk, if there is one, still has its old content at this point, so size and hash
  // must come from the text in memory.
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
  if (options.previousList) CheckPrevious(*options.previousList, options.version);
  CheckOutput(options.output, options.dir);
  std::optional<std::string> configText;
  if (options.config) configText = ConfigText(*options.config, options.version);
  const std::vector<TReleaseFile> files =
      ScanRelease(options.dir, configText ? kConfigName : "", ListName(options.output));

  std::vector<TListEntry> entries;
  for (const TReleaseFile& file : files) entries.push_back(Describe(file, configText));
  const std::string list = ListText(options.version, options.baseUrl, entries);

  const std::string configPath = (fs::path(options.dir) / kConfigName).string();
  // The configuration goes first: if replacing it throws, no list is emitted that describes
  // content the directory lacks.
  if (configText) ReplaceFile(configPath, *configText);
  if (options.output)
    ReplaceFile(*options.output, list);
  else
    listOut << list << std::flush;
  // Only a warning, since the list is already out by now.
  if (!configText && InfoVersion(configPath) != options.version)
    warnings << "updater-publish: warning: " << options.dir << " holds no " << kConfigName
             << " whose [INFO] VERSION is " << options.version
             << ": installations will never record this update and will download it again on "
                "every run; add one, or use --config\n";
}
