// The clean-up: the previous copies and the work files of entries found up to date.
#include "core/GlobalFunction.h"
#include "core/StateFileName.h"
#include "engine/UpdateRun.h"

namespace {

// How many files the clean-up removes at once. Where the file system discards freed blocks
// online, each removal waits for the disk (a few milliseconds on a virtual one): sixteen side
// by side cut 256 removals to a quarter of what four take; more gain nothing.
constexpr std::size_t kFileThreads = 16;

}  // namespace

// Every entry's previous copy goes, those skipped as up to date too (a stopped run may have
// swapped them in), and so does a copy downloaded for an entry that turned out up to date. The
// configuration file's previous copy goes last, after every other: while it is there, a
// rollback can still find the release's other previous copies. Once the record says the
// release is in place, a rollback leaves them, so a clean-up cut short mixes no releases.
bool TUpdateRun::DeleteOldFiles() {
  const bool marked = !versionRecorded_ || RecordLanded();
  std::vector<std::string> leftovers;
  std::vector<std::string> last;
  for (const auto& entry : FileList) {
    if (entry->LocalFile().empty()) continue;
    if (marked) (RecordsVersion(*entry) ? last : leftovers).push_back(entry->OldFile());
    if (!entry->NeedUpdate()) leftovers.push_back(entry->TempFile());
    if (!entry->Patches().empty()) leftovers.push_back(entry->PatchFile());
  }
  // Freeing a file's blocks may wait for the disk (a discard): side by side, the waits overlap.
  std::vector<char> removed(leftovers.size(), 0);
  RunOnWorkers(platform_.events, leftovers.size(), kFileThreads, [&](std::size_t k) {
    removed[k] = platform_.files.Delete(leftovers[k]);  // none there is fine
  });
  for (const std::string& path : last) removed.push_back(platform_.files.Delete(path));
  leftovers.insert(leftovers.end(), last.begin(), last.end());
  try {
    for (std::size_t k = 0; k < leftovers.size(); ++k)
      if (removed[k]) Log.Line("removed " + leftovers[k].substr(place_.dir.size()));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// A list that names the configuration file and whose version is the recorded one landed whole:
// the configuration file is swapped only after every other entry. Work files of its entries
// that are still there were left by a kill before the clean-up ended.
void TUpdateRun::RemoveLeftovers(bool ownOnly) {
  if (GetVersion(place_.configFile).empty() ||
      GetVersion(place_.configFile) != GetVersion(ListFile))
    return;
  const auto entries = ReadListedNames(ini_, ListFile, platform_.files, place_.dir);
  bool recorded = false;
  for (const auto& entry : entries) recorded = recorded || RecordsVersion(*entry);
  if (!recorded) return;
  std::vector<std::string> left;
  if (!ownOnly) left.push_back(place_.dir + kEntriesWorkFileName);  // a kill as it was written
  for (const auto& entry : entries) {
    if (entry->LocalFile().empty()) continue;
    // A self-update's previous copy is the running program's until it ends: the next start,
    // a check among them, is the first that can remove it.
    if (ownOnly) {
      if (platform_.files.NameKey(entry->FileName()) == platform_.files.NameKey(place_.programName))
        left.push_back(entry->OldFile());
      continue;
    }
    left.insert(left.end(), {entry->OldFile(), entry->TempFile()});
  }
  for (const std::string& path : left)
    if (platform_.files.Delete(path))
      Log.Line("removed " + path.substr(place_.dir.size()) + ", left by an earlier run");
}
