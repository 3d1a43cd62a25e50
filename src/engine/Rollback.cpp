#include "engine/Rollback.h"

#include <algorithm>
#include <memory>
#include <set>

#include "core/FileError.h"
#include "core/GlobalFunction.h"
#include "core/IniFile.h"
#include "engine/DownloadFileInfo.h"
#include "engine/ProgramRepair.h"
#include "engine/RunFiles.h"
#include "engine/RunRecord.h"
#include "engine/SavedList.h"

namespace {

using TEntries = std::vector<std::unique_ptr<TDownloadFileInfo>>;

// What the last run worked on: the release's version, and its entries with the configuration
// file first.
struct TLastRelease {
  std::string version;
  bool landed = false;          // its record says its configuration file is in place
  bool recordsVersion = false;  // it lists the configuration file
  TEntries entries;
};

bool NamesConfigFile(const TEntries& entries, TRunFiles& files, const TRunPlace& place) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const auto& entry) { return InstallsConfigFile(*entry, files, place); });
}

// Adds the entries of `more` that may be touched and whose names are not there yet.
void Merge(TEntries& into, TEntries more) {
  std::set<std::string> names;
  for (const auto& entry : into) names.insert(entry->FileName());
  for (auto& entry : more)
    if (!entry->LocalFile().empty() && names.insert(entry->FileName()).second)
      into.push_back(std::move(entry));
}

// The record of the last run's entries, and the saved list for what it does not name (an
// installation that an older updater last updated has only the list). The release is the
// record's, or else the list's.
TLastRelease ReadLastRelease(const TIniSource& ini, TRunFiles& files, const TRunPlace& place) {
  TLastRelease last;
  const std::string address = ReadIniString(ini, place.configFile, "UPDATE", "LISTADDRESS");
  const std::string listFile = SavedListFile(address, place, files);
  TEntries listed = ReadListedNames(ini, listFile, files, place.dir);
  if (const std::optional<TRunRecord> record = ReadRunRecord(files, place.dir)) {
    std::vector<std::string> names;
    for (const TRecordedEntry& entry : record->entries) names.push_back(entry.name);
    Merge(last.entries, EntriesNamed(names, files, place.dir));
    last.recordsVersion = NamesConfigFile(last.entries, files, place);
    last.version = record->version;
    last.landed = record->landed;
  } else {
    last.recordsVersion = NamesConfigFile(listed, files, place);
    last.version = ReadIniString(ini, listFile, "INFO", "VERSION");
  }
  Merge(last.entries, std::move(listed));
  std::stable_partition(last.entries.begin(), last.entries.end(), [&](const auto& entry) {
    return InstallsConfigFile(*entry, files, place);
  });
  return last;
}

// The configuration file is swapped last and only when every other file is in place, and its
// previous copy is removed last: once the version recorded is the release's and that copy is
// gone, or the record says so, the release landed whole and its clean-up may have begun.
bool LandedWhole(const TIniSource& ini, const TLastRelease& last, TRunFiles& files,
                 const TRunPlace& place) {
  const std::string recorded = ReadIniString(ini, place.configFile, "INFO", "VERSION");
  if (!last.recordsVersion || recorded.empty() || recorded != last.version) return false;
  return last.landed || !files.Exists(place.configFile + ".del");
}

void RemoveWorkFile(TRunFiles& files, const std::string& path, const std::string& dir,
                    const TRunLog& log, TRollbackResult& result) {
  if (!files.Delete(path)) return;  // none there, or a directory, which is never ours
  const std::string name = path.substr(dir.size());
  result.removed.push_back(name);
  log.Line("removed " + name);
}

void PutBackEach(const TEntries& entries, TRunFiles& files, const TRunLog& log,
                 TRollbackResult& result) {
  for (const auto& entry : entries) {
    if (!files.Exists(entry->OldFile())) continue;
    const std::string why = files.PutBack(entry->OldFile(), entry->LocalFile());
    if (why.empty()) {
      result.restored.push_back(entry->FileName());
      log.Line("restored " + entry->FileName());
    } else {
      result.failures.push_back(entry->FileName() + ": " + why);
      log.Line("not restored " + entry->FileName() + ": " + why);
    }
  }
}

// "1 file" or "2 files".
std::string Files(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " file" : " files");
}

}  // namespace

std::string RollbackSummary(std::size_t restored, std::size_t failed) {
  std::string text = "rollback ended: ";
  if (restored == 0 && failed == 0) return text + "there was nothing to put back";
  if (restored > 0) text += Files(restored) + (restored == 1 ? " was" : " were") + " put back";
  if (restored > 0 && failed > 0) text += ", ";
  if (failed > 0)
    text += Files(failed) + (restored > 0 ? " could not be" : " could not be put back");
  return text;
}

TRollbackResult RollBack(const TIniSource& ini, TRunFiles& files, const TRunPlace& place,
                         const TRunLog& log) {
  TRollbackResult result;
  const auto lock = files.Lock(place.dir);
  if (!lock->Acquired()) {
    result.locked = true;
    log.Line("rollback refused: another run holds the directory");
    return result;
  }
  log.Line("rollback started");
  RepairProgramSwap(files, place.dir, place.programName, log);
  const TLastRelease last = ReadLastRelease(ini, files, place);
  if (LandedWhole(ini, last, files, place)) {
    // Putting back what its clean-up left would mix two releases.
    result.landed = last.version;
    log.Line("nothing to roll back: version " + last.version + " was installed whole");
    for (const auto& entry : last.entries)
      RemoveWorkFile(files, entry->OldFile(), place.dir, log, result);
  } else {
    // The configuration file first: a rollback cut short then leaves the old version recorded,
    // and the next run installs the release again rather than take a mix for it.
    PutBackEach(last.entries, files, log, result);
  }
  for (const auto& entry : last.entries)
    RemoveWorkFile(files, entry->TempFile(), place.dir, log, result);
  try {
    if (!result.restored.empty()) files.SyncDirectory(place.dir);
  } catch (const EFileError& e) {
    log.Line(e.what());  // the renames are made; only their durability is in doubt
  }
  log.Line(RollbackSummary(result.restored.size(), result.failures.size()));
  return result;
}
