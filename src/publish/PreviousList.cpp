/*
 * Loads the preceding release's list and decides what the new release may take over from it. The
 * constructor checks the file, version and date first and throws on a list that cannot be
 * followed; only then does it fill a map from file name to URL, size and hash. UnchangedUrl later
 * looks files up in that map and changes nothing.
 */
#include "publish/PreviousList.h"

#include <filesystem>
#include <system_error>

#include "core/GlobalFunction.h"
#include "core/IniFile.h"
#include "core/ListDate.h"
#include "core/Utf8Path.h"
#include "publish/BaseUrl.h"
#include "publish/IniFiles.h"
#include "publish/Refusal.h"
#include "publish/Release.h"

namespace {

// Keeps a missing date apart from a malformed one: the first gives nothing, and the date order is
// then not checked; the second throws.
std::optional<std::int64_t> PublishedDate(const TMemIniFile& list, const std::string& path) {
  const std::string published = list.ReadString("INFO", "PUBLISHED");
  if (published.empty()) return std::nullopt;  // a list from before dated lists
  if (const std::optional<std::int64_t> date = ParseListDate(published)) return date;
  throw ERefusal("--previous " + path + ": [INFO] PUBLISHED \"" + published +
                 "\" is not a date of the form 2026-12-16T10:00:00Z");
}

void CheckVersionOrder(const std::string& old, const std::string& version,
                       const std::string& path) {
  // The old version goes first; with the arguments swapped, releases that step backwards would
  // pass.
  if (IsNewer(old, version)) return;
  throw ERefusal("version \"" + version + "\" does not sort after \"" + old + "\" of " + path +
                 ": installations compare versions byte by byte, so they would never take this "
                 "release (for example \"1.10\" sorts before \"1.9\"; \"1.9.1\" or \"1.9a\" sort "
                 "after it)");
}

}  // namespace

TPreviousList::TPreviousList(const std::string& path, const std::string& version) : path_(path) {
  std::error_code error;
  // With an error_code a failed query yields false instead of a filesystem_error, so it ends in
  // the same ERefusal.
  if (!std::filesystem::is_regular_file(Utf8Path(path), error))
    throw ERefusal("--previous " + path + ": no such file");
  const TMemIniFile list(ToolIniFiles(), path);
  version_ = list.ReadString("INFO", "VERSION");
  if (version_.empty()) throw ERefusal("--previous " + path + " has no [INFO] VERSION");
  published_ = PublishedDate(list, path);
  CheckVersionOrder(version_, version, path);
  for (int i = 1; i <= kMaxListFiles; ++i) {
    const std::string n = std::to_string(i);
    std::string url = list.ReadString("UPDATEFILE", "FILE" + n);
    // The first gap ends the list: with FILE1, FILE2 and FILE4, the last is not read.
    if (url.empty()) break;
    const std::optional<TFileCheck> check = ParseFileCheck(
        list.ReadString("UPDATEFILE", "SIZE" + n), list.ReadString("UPDATEFILE", "SHA256" + n));
    if (!check) continue;  // nothing to compare with: the file is uploaded again
    // The name has to be taken before the next line moves url away.
    const std::string name = GetUrlFileName(url);
    entries_.try_emplace(name, TEntry{std::move(url), *check});
  }
}

std::optional<std::string> TPreviousList::UnchangedUrl(const std::string& name,
                                                       const TFileCheck& file,
                                                       const std::string& baseUrl) const {
  const auto found = entries_.find(name);
  if (found == entries_.end()) return std::nullopt;
  const TEntry& entry = found->second;
  if (entry.check.size != file.size || entry.check.sha256 != file.sha256) return std::nullopt;
  // Only where the new list's files are served: a release that moves to another server (or
  // from http to https) names every file there.
  const std::string directory = entry.url.substr(0, entry.url.size() - name.size());
  // The directory is the URL with the length of the name cut off its end, 7 characters for
  // "app.exe". It must pass as a base URL itself before its origin is compared.
  if (!BaseUrlProblem(directory).empty() || UrlOrigin(directory) != UrlOrigin(baseUrl))
    return std::nullopt;
  return entry.url;
}
