// The swaps: every whole copy in place of its installed file, the configuration file last.
#include "core/FileError.h"
#include "core/GlobalFunction.h"
#include "engine/UpdateRun.h"

bool TUpdateRun::RecordsVersion(const TDownloadFileInfo& entry) const {
  return InstallsConfigFile(entry, platform_.files, place_);
}

// The configuration file records the installed version, so it is swapped last, and only when
// every other entry is in place: a release that did not land whole (a failed file, a "否", a
// kill between swaps) still reads as not installed, and the next run repairs it.
bool TUpdateRun::ReplaceFiles(const TDownloads& downloads) {
  std::vector<std::size_t> first, last;
  for (std::size_t i = 0; i < FileList.size(); ++i) {
    const TDownloadFileInfo& entry = *FileList[i];
    if (entry.LocalFile().empty()) {
      partial_ = true;  // a refused name: never installed, so it cannot hold the version back
    } else if (entry.NeedUpdate()) {
      (RecordsVersion(entry) ? last : first).push_back(i);
    }
  }
  bool allIn = true;  // every entry but the configuration file is installed or up to date
  bool go = true;
  try {
    for (std::size_t k = 0; k < first.size() && go; ++k)
      go = ReplaceEntry(first[k], downloads, allIn);
    for (std::size_t k = 0; k < last.size() && go && allIn; ++k)
      go = ReplaceEntry(last[k], downloads, allIn);
  } catch (const std::exception&) {
    go = false;
  }
  if (!go || !allIn) DropNewVersion();
  if (!go) return false;
  try {
    platform_.files.SyncDirectory(place_.dir);
  } catch (const EFileError&) {
    // The swaps are made; a failed flush of the directory does not undo them.
  }
  return true;
}

void TUpdateRun::DropNewVersion() {
  for (const auto& entry : FileList) {
    if (!RecordsVersion(*entry) || !platform_.files.Delete(entry->TempFile())) continue;
    partial_ = true;
    Log.Line("removed " + entry->FileName() +
             ".bak: the release did not land whole, so its version is not recorded");
  }
}

bool TUpdateRun::ReplaceEntry(std::size_t index, const TDownloads& downloads, bool& allIn) {
  TDownloadFileInfo& entry = *FileList[index];
  // A download that did not arrive whole fails here like a swap that could not be made.
  const bool whole = index < downloads.whole.size() && downloads.whole[index];
  std::string why;
  if (whole && entry.ReplaceFile(platform_.files, &why)) {
    Log.Line("replaced " + entry.FileName());
    versionRecorded_ = versionRecorded_ || RecordsVersion(entry);
    return true;
  }
  const std::string reason =
      "not replaced " + entry.FileName() + ": " + (whole ? why : "not whole");
  Log.Line(reason);
  allIn = false;
  partial_ = true;
  // The labels keep the last file downloaded; the question names the failed one. A file
  // whose download failed has had its line already, a swap that failed has not.
  return Ask(entry.FileName() + "升级失败,是否继续？", "错误", whole ? reason : "");
}
