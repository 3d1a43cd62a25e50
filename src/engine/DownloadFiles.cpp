// The downloads of a run: one pass over every entry, and one more over the entries the
// application changed while the run waited for it to end.
#include "core/GlobalFunction.h"
#include "engine/DownloadPass.h"
#include "engine/UpdateRun.h"

namespace {

// How many installed files are checked at once.
constexpr std::size_t kCheckThreads = 4;

}  // namespace

TDownloads TUpdateRun::DownloadFiles() {
  platform_.files.SetFlushAnchor(place_.configFile);
  progress_.StartFiles();
  ShowProgress(true);
  std::vector<std::size_t> all(FileList.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  TDownloadPass pass(*this, {});
  TDownloads downloads;
  downloads.ok = pass.Run(all);
  downloads.whole = pass.Whole();
  ShowProgress(true);  // the last figures, however the downloads ended
  return downloads;
}

// The application waited for may have rewritten a file as it ended, after that file was found
// up to date: each such entry is checked again, and one that no longer matches is downloaded
// now, before any swap.
bool TUpdateRun::FetchChangedAfterWait(TDownloads& downloads) {
  std::vector<std::size_t> checked;
  for (std::size_t i = 0; i < FileList.size(); ++i)
    if (FileList[i]->Allowed() && FileList[i]->Check() && !FileList[i]->NeedUpdate())
      checked.push_back(i);
  std::vector<char> held(checked.size(), 0);
  RunOnWorkers(platform_.events, checked.size(), kCheckThreads, [&](std::size_t k) {
    const TDownloadFileInfo& entry = *FileList[checked[k]];
    held[k] = platform_.files.Holds(place_.dir + GetUrlFileName(entry.URL()), *entry.Check());
  });
  std::vector<std::size_t> changed;
  for (std::size_t k = 0; k < checked.size(); ++k) {
    if (held[k]) continue;
    FileList[checked[k]]->SetChanged();
    Log.Line("changed while waiting " + GetUrlFileName(FileList[checked[k]]->URL()));
    changed.push_back(checked[k]);
  }
  if (changed.empty() || !Downloading) return Downloading;
  TDownloadPass pass(*this, downloads.whole);
  const bool ok = pass.Run(changed);
  downloads.whole = pass.Whole();
  ShowProgress(true);
  return ok;
}

void TUpdateRun::SetWaitPid(int64_t pid) {
  waitPid_ = pid;
  host_ = pid > 0 ? platform_.processes.Watch(pid) : nullptr;
}

// The application asked to be waited for: nothing is swapped in while it still runs, and a
// cancel or close still works meanwhile. What it wrote until it ended is checked after.
bool TUpdateRun::WaitForHost(TDownloads& downloads) {
  if (!host_) return Downloading;
  if (host_->Running()) {
    Log.Line("waiting for process " + std::to_string(waitPid_) + " to end");
    note_ = "等待程序退出";
    ShowProgress(true);
    while (Downloading && host_->Running()) platform_.events.WaitForEvents(kHostPollMs);
    note_.clear();
    ShowProgress(true);
  }
  return Downloading && FetchChangedAfterWait(downloads);
}
