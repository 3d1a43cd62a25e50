// The record of a run's entries, made before its first download and marked once the release is
// in place: what a rollback may put back, and which listed file each cut-off download is the
// beginning of, on any file system (a note kept with a file needs one that keeps notes).
#include <algorithm>

#include "core/FileError.h"
#include "core/GlobalFunction.h"
#include "engine/DownloadNotes.h"
#include "engine/UpdateRun.h"

namespace {

bool SameCheck(const std::optional<TFileCheck>& a, const std::optional<TFileCheck>& b) {
  return a && b && a->size == b->size && a->sha256 == b->sha256;
}

// The entries by local name, in list order. A name listed twice with two different checks gets
// none: a download to it could be of either.
std::vector<TRecordedEntry> RecordedEntries(
    const std::vector<std::unique_ptr<TDownloadFileInfo>>& list) {
  std::vector<TRecordedEntry> out;
  for (const auto& entry : list) {
    if (!entry->Allowed()) continue;
    const std::string name = GetUrlFileName(entry->URL());
    const auto same = std::find_if(out.begin(), out.end(),
                                   [&](const TRecordedEntry& e) { return e.name == name; });
    if (same == out.end())
      out.push_back({name, entry->Check()});
    else if (!SameCheck(same->check, entry->Check()))
      same->check.reset();
  }
  // A chosen patch's download is recorded as NAME.patch, so that a cut-off one is continued on
  // any file system.
  for (const auto& entry : list)
    if (entry->Allowed() && entry->Patch())
      out.push_back({GetUrlFileName(entry->URL()) + ".patch", entry->Patch()->check});
  return out;
}

}  // namespace

void TUpdateRun::RecordEntries() {
  const std::optional<TRunRecord> earlier = ReadRunRecord(platform_.files, place_.dir);
  record_ = TRunRecord{GetVersion(ListFile), false, RecordedEntries(FileList)};
  resumable_.clear();
  for (const TRecordedEntry& entry : record_.entries)
    if (entry.check) SortOutCutOff(entry, earlier ? earlier->Find(entry.name) : nullptr);
  SortOutCutOffPatches(earlier ? &*earlier : nullptr);
  // An earlier run's names whose copies are still there: a rollback must still find them.
  if (earlier)
    for (const TRecordedEntry& entry : earlier->entries) {
      const std::string path = place_.dir + entry.name;
      if (!record_.Find(entry.name) &&
          (platform_.files.Exists(path + ".del") || platform_.files.Exists(path + ".bak")))
        record_.entries.push_back(entry);
    }
  WriteRunRecord(platform_.files, place_.dir,
                 record_);  // a failure leaves the run, with the reason
}

// A cut-off download is continued only when it is known to be of the file listed now: recorded
// so by the run that began it, or noted so with the file. Any other goes before the record
// gives its name to this run's download: its bytes are of another file, or of none known.
void TUpdateRun::SortOutCutOff(const TRecordedEntry& entry, const TRecordedEntry* before) {
  const std::string bak = place_.dir + entry.name + ".bak";
  if (!platform_.files.Exists(bak)) return;
  bool ours = before && SameCheck(before->check, entry.check);
  if (!ours) {
    const auto file = platform_.files.Resume(bak, entry.check->size);
    ours = file && NotedFor(*file, *entry.check);
  }
  if (ours) {
    resumable_.insert(entry.name);
  } else if (platform_.files.Delete(bak)) {
    Log.Line("removed " + entry.name + ".bak: no beginning of the file listed now");
  }
}

bool TUpdateRun::RecordLanded() {
  record_.landed = true;
  try {
    WriteRunRecord(platform_.files, place_.dir, record_);
  } catch (const EFileError& e) {
    Log.Line(std::string(e.what()) + ": the previous copies stay for the next run");
    return false;
  }
  return true;
}

// A patch cut off by an earlier run is continued only when it is of the patch chosen now, as
// the record of that run or its note says; any other NAME.patch goes.
void TUpdateRun::SortOutCutOffPatches(const TRunRecord* earlier) {
  for (const auto& entry : FileList) {
    if (entry->Patches().empty() || !entry->Prepare(place_.dir)) continue;
    const std::string path = entry->PatchFile();
    if (!platform_.files.Exists(path)) continue;
    const std::string name = entry->FileName() + ".patch";
    const TRecordedEntry* before = earlier ? earlier->Find(name) : nullptr;
    if (entry->Patch())
      if (const auto file = platform_.files.Resume(path, entry->Patch()->check.size))
        if ((before && SameCheck(before->check, entry->Patch()->check)) ||
            NotedFor(*file, entry->Patch()->check)) {
          resumable_.insert(name);
          continue;
        }
    if (platform_.files.Delete(path))
      Log.Line("removed " + entry->FileName() + ".patch: no beginning of the patch chosen now");
  }
}
