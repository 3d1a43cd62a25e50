/*
 * Turns a release directory into an update list and the files to upload with it. Publish runs its
 * checks, scans the directory, hashes each file into an entry, gives the entries their URLs and
 * renders the list; Config.ini, the content files and the list are written after that, in this
 * order. Entries and scanned files are two vectors matched by index, so their order must stay the
 * same throughout. With --config, Config.ini exists only as text in memory until the writing
 * starts, and the steps before it work from that text.
 */
#include "publish/Publish.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/IniFile.h"
#include "core/Utf8Path.h"
#include "publish/ContentAddress.h"
#include "publish/IniFiles.h"
#include "publish/ListText.h"
#include "publish/NotesInfo.h"
#include "publish/Output.h"
#include "publish/Patches.h"
#include "publish/PreviousList.h"
#include "publish/PublishTime.h"
#include "publish/RaiseRollout.h"
#include "publish/Refusal.h"
#include "publish/Release.h"
#include "publish/ReleaseConfig.h"
#include "publish/Utf8Names.h"

namespace fs = std::filesystem;

namespace {

// Reads with ToolIniFiles, as the previous list and the release's product are read.
std::string InfoVersion(const std::string& path) {
  return ReadIniString(ToolIniFiles(), path, "INFO", "VERSION");
}

// The list must be writable where asked, checked before anything is written, and must not
// land in the release it describes.
void CheckOutput(const std::optional<std::string>& output, const std::string& dir) {
  // Without -o the list goes to the output stream, so there is no place to check.
  if (!output) return;
  std::error_code error;
  // A bare name such as "list.ini" has an empty parent path, which is no directory; fs::absolute
  // makes it the working directory.
  const fs::path parent = fs::absolute(Utf8Path(*output)).parent_path();
  if (!fs::is_directory(parent, error))
    throw ERefusal("-o " + *output + ": no directory " + Utf8String(parent));
  // Compares the directories themselves, so another spelling or a link to the release directory is
  // found too. A subdirectory of it passes here, but ScanRelease then refuses the release for
  // containing one.
  if (fs::equivalent(parent, Utf8Path(dir), error))
    throw ERefusal("-o " + *output + " lies in the release directory " + dir +
                   "; write the list elsewhere");
}

// Gives an empty name when the list goes to the stream; no directory entry has an empty name, so
// ScanRelease then finds no clash with the list.
std::string ListName(const std::optional<std::string>& output) {
  return output ? Utf8String(Utf8Path(*output).filename()) : std::string();
}

// Size and hash of one file, with the URL left empty for PlaceEntries. A Config.ini made by
// --config is hashed from its text, because the directory still holds the old one or none; hashing
// the disk would list a file that installations never get.
TListEntry Describe(const TReleaseFile& file, const std::optional<std::string>& configText) {
  if (configText && file.name == kConfigName) {
    TSha256 hash;
    hash.Update(configText->data(), configText->size());
    return {file.name, {}, static_cast<std::int64_t>(configText->size()), hash.Final(), {}};
  }
  const TFileDigest digest = DigestFile(file.path);
  return {file.name, {}, digest.size, digest.sha256, {}};
}

// Each entry's URL: the previous list's for a file it had with this size and hash, else one
// under the base URL. Returns the paths below the base URL of the files to upload.
std::vector<std::string> PlaceEntries(std::vector<TListEntry>& entries,
                                      const std::optional<TPreviousList>& previous,
                                      const std::string& baseUrl, bool contentAddressed) {
  std::vector<std::string> toUpload;
  for (TListEntry& entry : entries) {
    // Without --previous nothing is kept, so each file gets a new URL and counts as an upload.
    const std::optional<std::string> kept =
        previous ? previous->UnchangedUrl(entry.name, {entry.size, entry.sha256}, baseUrl)
                 : std::nullopt;
    const std::string path = contentAddressed ? ContentPath(entry) : entry.name;
    // No separator is put in, so baseUrl must already end with its slash.
    entry.url = kept.value_or(baseUrl + path);
    if (!kept) toUpload.push_back(path);
  }
  return toUpload;
}

// The count covers files of the release only, while the names of the patches follow below it: with
// 2 changed files of 9 and 3 patches it says "2 of 9" and lists 5 names.
void ReportUploads(const std::vector<std::string>& toUpload,
                   const std::vector<std::string>& patches, std::size_t files,
                   const TPreviousList& previous, const std::string& baseUrl,
                   std::ostream& messages) {
  const std::string since = " since " + previous.Version() + " (" + previous.Path() + ")";
  if (toUpload.empty()) {
    messages << "updater-publish: no file changed" << since << ": upload only the list\n";
    return;
  }
  messages << "updater-publish: " << toUpload.size() << " of " << files << " files changed" << since
           << "; upload these to " << baseUrl << " before the list (the others keep their URLs):\n";
  for (const std::string& name : toUpload) messages << "  " << name << "\n";
  for (const std::string& name : patches) messages << "  " << name << "\n";
}

// Each file the list names below the base URL, into files/ beside the list, before the list.
void PlaceContentFiles(const std::string& output, const std::vector<TListEntry>& entries,
                       const std::vector<TReleaseFile>& files, const std::string& baseUrl,
                       std::ostream& messages) {
  const std::string outDir = ContentDir(output);
  std::size_t placed = 0;
  // entries[i] and files[i] must be the same file. Publish makes one entry per file in order, and
  // whatever handles the entries in between must neither reorder nor add to them.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The test is on the URL alone: a kept URL that equals this release's own address for the file
    // is placed and counted as well.
    if (entries[i].url != baseUrl + ContentPath(entries[i])) continue;  // kept from before
    PlaceContentFile(outDir, entries[i], files[i].path);
    ++placed;
  }
  messages << "updater-publish: " << placed << " files in "
           << Utf8String(Utf8Path(outDir) / "files") << "; upload them to " << baseUrl
           << "files/ first, then the list and its signature\n";
}

// What the options add to [INFO] after the dates: the notes, then who takes the release.
TInfoLines InfoLines(const TOptions& options) {
  TInfoLines lines = NotesInfo(options);
  const TInfoLines rollout = RolloutInfoLines(options.rollout);
  lines.insert(lines.end(), rollout.begin(), rollout.end());
  return lines;
}

}  // namespace

void Publish(const TOptions& options, std::ostream& listOut, std::ostream& messages) {
  // A raise works from the old list alone, so the release directory is not scanned and none of the
  // checks below apply.
  if (options.raise) return RaiseRollout(options, listOut, messages);
  std::optional<TPreviousList> previous;
  // Comes first so that a version that does not follow the old one is refused before any file is
  // hashed.
  if (options.previousList) previous.emplace(*options.previousList, options.version);
  CheckOutput(options.output, options.dir);
  CheckPatchSources(options.patchFrom);
  // Output is dereferenced without a test, here and below: contentAddressed must only be set
  // together with an output.
  if (options.contentAddressed) CheckContentPlace(*options.output, options.dir);
  const std::string configPath = Utf8String(Utf8Path(options.dir) / kConfigName);
  // The product comes from the file that will end up as the release's Config.ini: the --config
  // source when there is one, else the copy in the directory.
  const std::string product =
      ReleaseProduct(options.product, options.config ? *options.config : configPath);
  // Whether this is set steers the rest: it adds Config.ini to the scan, makes Describe hash the
  // text, and has the file written at the end. Unset, the directory's own Config.ini is published
  // as it stands.
  std::optional<std::string> configText;
  if (options.config)
    configText = ReleaseConfigText(*options.config, options.version, options.publicKeys, product);
  const std::vector<TReleaseFile> files =
      ScanRelease(options.dir, configText ? kConfigName : "", ListName(options.output));
  // May sleep briefly or throw, so it runs before the files are hashed.
  const TListDates dates = ListDates(options, previous);

  std::vector<TListEntry> entries;
  for (const TReleaseFile& file : files) entries.push_back(Describe(file, configText));
  const std::vector<std::string> toUpload =
      PlaceEntries(entries, previous, options.baseUrl, options.contentAddressed);
  const std::string contentDir = options.contentAddressed ? ContentDir(*options.output) : "";
  const std::vector<std::string> patches =
      MakePatches({options.patchFrom, options.dir, options.baseUrl, &configText, contentDir}, files,
                  entries, messages);
  // Rendered before the first ReplaceWholeFile, so an exception here leaves the old Config.ini and
  // the old list in place.
  const std::string list = ListText(options.version, product, dates, entries, InfoLines(options));

  // Has to precede PlaceContentFiles, which passes on the path of Config.ini in the release
  // directory: the entry's hash is that of the new text, so the new text must be there by then.
  if (configText) ReplaceWholeFile(configPath, *configText);
  if (options.contentAddressed)
    PlaceContentFiles(*options.output, entries, files, options.baseUrl, messages);
  if (options.output)
    ReplaceWholeFile(*options.output, list);
  else
    listOut << list << std::flush;
  // With --config the version was already read back by ReleaseConfigText, so only a Config.ini
  // from the directory can disagree. This warns and does not refuse: the list is already written.
  if (!configText && InfoVersion(configPath) != options.version)
    messages << "updater-publish: warning: " << options.dir << " holds no " << kConfigName
             << " whose [INFO] VERSION is " << options.version
             << ": installations will never record this update and will download it again on "
                "every run; add one, or use --config\n";
  if (previous)
    ReportUploads(toUpload, patches, entries.size(), *previous, options.baseUrl, messages);
}
