// The entries of the list: read, checked against the installed files, and asked for sizes.
#include "core/GlobalFunction.h"
#include "core/IniFile.h"
#include "engine/PatchChoice.h"
#include "engine/SizeQueries.h"
#include "engine/UpdateRun.h"
#include "trust/FileCheck.h"

namespace {

// How many installed files are checked at once.
constexpr std::size_t kCheckThreads = 4;

}  // namespace

void TUpdateRun::ClearFileList() {
  FileList.clear();
  progress_.ClearSizes();
}

void TUpdateRun::BuildFileList(bool querySizes) {
  const TMemIniFile list(ini_, ListFile);  // hundreds of keys: read once
  ClearFileList();
  for (int i = 1; i <= MaxUpdateFiles; ++i) {
    const std::string index = std::to_string(i);
    std::string url = list.ReadString("UPDATEFILE", "FILE" + index);
    if (url.empty()) break;
    auto entry = std::make_unique<TDownloadFileInfo>();
    entry->SetURL(std::move(url));
    entry->SetVersion(list.ReadString("UPDATEFILE", "VERSION" + index));
    const std::string size = list.ReadString("UPDATEFILE", "SIZE" + index);
    TListedCheck listed =
        ReadListedCheck(size, list.ReadString("UPDATEFILE", "SHA256" + index), index);
    entry->SetCheck(listed.check);
    entry->SetListedSize(ParseFileSize(size));
    if (platform_.patches) entry->SetPatches(ReadListedPatches(list, index, listed.check));
    // A signed list vouches only for what it pins down.
    if (trust_.SignedList() && !entry->Check())
      entry->SetUnverifiable();
    else if (!listed.fault.empty())
      entry->Refuse(std::move(listed.fault));  // its bytes could never be checked as listed
    FileList.push_back(std::move(entry));
  }
  RefuseWorkNames(FileList);
  RefuseNamesItCannotHold(FileList, platform_.files, place_.dir);
  DropUnusablePatches(FileList, platform_.files);
  SkipUpToDate();
  if (querySizes) QuerySizes();
}

// Each entry still to download is asked for its size; a failed query leaves it at 0. An
// entry that will never be downloaded is not asked about either.
void TUpdateRun::QuerySizes() {
  std::vector<TDownloadFileInfo*> asked;
  std::vector<std::string> urls;
  for (const auto& entry : FileList) {
    if (!entry->NeedUpdate()) continue;
    if (entry->Allowed() && !entry->Unverifiable()) {
      asked.push_back(entry.get());
      urls.push_back(entry->URL());
    } else {
      Log.Line("refused " + entry->URL() +
               (entry->Refusal().empty() ? std::string() : ": " + entry->Refusal()));
    }
  }
  if (!Downloading) return;  // cancelled or closing: no request
  // The same trust as the run's client.
  TSizeQueries queries(std::move(urls), trust_.caFile, platform_.http, platform_.events);
  // The same network as the run's client; a bound entry's size may come from elsewhere too.
  queries.SetPrepare([this, &asked](THttpClient& client, std::size_t i) {
    ApplyNetworkSettings(network_, unattended_, client);
    client.HandleRedirects = asked[i]->Check().has_value();
  });
  sizer_ = &queries;  // so that a cancel reaches it
  queries.Run();
  sizer_ = nullptr;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    TDownloadFileInfo& entry = *asked[i];
    const TSizeAnswer& answer = queries.Answers()[i];
    for (const std::string& hop : answer.redirects) Log.Line(hop);
    if (!answer.length) {
      if (!answer.status.empty()) Log.Line(answer.status);  // empty: stopped before it was asked
      continue;
    }
    entry.SetSize(*answer.length);
    // What will come down: the patch, where one is chosen.
    progress_.AddSize(entry.Patch() ? entry.Patch()->check.size : entry.Size());
    Log.Line("HEAD " + entry.URL() + ": " + answer.status + ", size " +
             std::to_string(entry.Size()));
  }
}

// An entry whose installed file already has the listed size and hash needs nothing: checked
// before any size query. With PUBLICKEY set the list, and so the hash, has been verified.
// A file without a note is read whole, so the checks run beside the window, a few at a time.
void TUpdateRun::SkipUpToDate() {
  std::vector<TDownloadFileInfo*> checked;
  for (const auto& entry : FileList)
    if (entry->Allowed() && entry->Check()) checked.push_back(entry.get());
  std::vector<char> held(checked.size(), 0);
  RunOnWorkers(platform_.events, checked.size(), kCheckThreads, [&](std::size_t k) {
    held[k] = HoldsOrChoosePatch(platform_.files, place_.dir + GetUrlFileName(checked[k]->URL()),
                                 *checked[k]);
  });
  for (std::size_t k = 0; k < checked.size(); ++k) {
    if (const TListedPatch* patch = checked[k]->Patch())
      Log.Line("patch for " + GetUrlFileName(checked[k]->URL()) + ": " +
               std::to_string(patch->check.size) + " bytes from " + patch->url);
    if (!held[k]) continue;
    checked[k]->SetUpToDate();
    Log.Line("up to date " + GetUrlFileName(checked[k]->URL()));
  }
}
