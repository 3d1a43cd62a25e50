/*
 * Lists a release directory and refuses it if the updater could not install it as it is.
 * ScanRelease first sorts out entries that are not regular files, then adds the extra file, drops
 * patches, and checks the remaining names against each other and the updater's own. Problems are
 * gathered into one text and thrown together at the end, so a single run shows them all; only a
 * directory that cannot be read stops it at once.
 */
#include "publish/Release.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/GlobalFunction.h"
#include "core/StateFileName.h"
#include "core/Utf8Path.h"
#include "publish/PatchName.h"
#include "publish/Refusal.h"
#include "publish/UrlName.h"
#include "publish/Utf8Names.h"

namespace fs = std::filesystem;

namespace {

// What keeps the updater from installing `name` under that very name, or empty.
std::string NameProblem(const std::string& name, const std::set<std::string>& names,
                        const std::string& listName) {
  // The first reason found is returned, so a name adds at most one line to the report.
  if (name == kStateFileName || name == kStateWorkFileName || name == kEntriesFileName ||
      name == kEntriesWorkFileName)
    return "the updater keeps its own state under this name";
  if (name == kLockFileName) return "the updater keeps its run's lock under this name";
  if (name == kRootFileName || name == kRootWorkFileName)
    return "the updater keeps the root of trust it verified under this name";
  if (name == kSettingsFileName)
    return "installations keep their own settings under this name, which no release may replace";
  if (!IsPlainFileName(name))
    return "the updater refuses names with '\\' or ':' (they could name other directories)";
  if (std::string problem = UrlNameProblem(name); !problem.empty()) return problem;
  for (const char* suffix : {".bak", ".del"}) {
    // Both suffixes have 4 characters; the min keeps a shorter name from wrapping the unsigned
    // subtraction. "app.exe.bak" is refused only when "app.exe" is in the release too, so a lone
    // "notes.bak" passes.
    const std::string stem = name.substr(0, name.size() - std::min(name.size(), std::size_t{4}));
    if (name.ends_with(suffix) && names.contains(stem))
      return "the updater uses this name for its own copy of \"" + stem + "\"";
  }
  if (name == listName) return "the update list is saved under this name";
  return {};
}

std::string KindProblem(const fs::directory_entry& entry) {
  std::error_code error;
  const fs::file_status status = entry.status(error);  // follows links, as the upload will
  if (error) return "cannot be read: " + error.message();
  if (fs::is_directory(status))
    return "is a subdirectory, but the updater installs into one flat directory";
  if (!fs::is_regular_file(status)) return "is not a regular file";
  return {};
}

}  // namespace

std::vector<TReleaseFile> ScanRelease(const std::string& dir, const std::string& extraName,
                                      const std::string& listName) {
  std::error_code error;
  if (!fs::is_directory(Utf8Path(dir), error))
    throw ERefusal(dir + ": not a directory" + (error ? ": " + error.message() : ""));
  std::vector<TReleaseFile> files;
  std::string problems;
  fs::directory_iterator it(Utf8Path(dir), error);
  // An error while opening or advancing ends the loop; it is tested afterwards, so a half-read
  // directory is not taken for the whole release.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string name = Utf8String(it->path().filename());
    // The kind is checked before the name, so a directory called like extraName is still reported.
    // A regular file of that name is passed over here because it is added once below, present or
    // not.
    if (const std::string problem = KindProblem(*it); !problem.empty())
      problems += "\n  " + Utf8String(it->path()) + " " + problem;
    else if (name != extraName)
      files.push_back({name, Utf8String(it->path())});
  }
  if (error) throw ERefusal(dir + ": cannot list the directory: " + error.message());
  if (!extraName.empty())
    files.push_back({extraName, Utf8String(Utf8Path(dir) / Utf8Path(extraName))});
  // Directory iteration has no defined order; sorting gives the same files the same order in each
  // run.
  std::ranges::sort(files, {}, &TReleaseFile::name);

  // Filled before the patches are erased and not trimmed afterwards, so NameProblem still sees the
  // patch names when it looks for the stem of a ".bak" or ".del".
  std::set<std::string> names;
  for (const TReleaseFile& file : files) names.insert(file.name);
  // Patches an earlier --patch-from wrote here go up with the release, but are none of its files.
  std::erase_if(files, [&](const TReleaseFile& file) { return IsPatchOfAny(file.name, names); });
  // Runs after the patches are gone: they are neither held to these name rules nor counted towards
  // the limit below.
  for (const TReleaseFile& file : files) {
    if (const std::string problem = NameProblem(file.name, names, listName); !problem.empty())
      problems += "\n  \"" + file.name + "\": " + problem;
  }
  // Exactly kMaxListFiles files still pass, and extraName counts as one of them.
  if (files.size() > static_cast<std::size_t>(kMaxListFiles))
    problems += "\n  " + std::to_string(files.size()) + " files, but the updater reads at most " +
                std::to_string(kMaxListFiles);
  if (!problems.empty()) throw ERefusal("cannot publish " + dir + ":" + problems);
  return files;
}
