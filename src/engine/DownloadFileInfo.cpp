/*
 * Turns listed URLs into entries that know their paths on disk, and refuses the names that cannot
 * be used. The refusals have to come before Prepare, which gives a refused entry no paths; an
 * empty local path then tells later steps to leave it alone. EntriesNamed keeps that order, and
 * ReadListedNames feeds it from a list file.
 */
#include "engine/DownloadFileInfo.h"

#include <set>

#include "core/GlobalFunction.h"
#include "core/IniFile.h"
#include "core/StateFileName.h"
#include "engine/RunFiles.h"

bool TDownloadFileInfo::Allowed() const {
  return !refused_ && IsPlainFileName(GetUrlFileName(url_));
}

// `dir` must end in a separator, since the name is simply appended. For "a.dll" the download goes
// to "a.dll.bak". True means the entry is allowed and still needs its update.
bool TDownloadFileInfo::Prepare(const std::string& dir) {
  fileName_ = GetUrlFileName(url_);
  if (!Allowed()) {
    localFile_.clear();
    tempFile_.clear();
    return false;
  }
  localFile_ = dir + fileName_;
  tempFile_ = localFile_ + ".bak";
  return needUpdate_;
}

// SwapIn answers with the reason for a failure, empty on success, so `why` is cleared by a swap
// that works. Without a local path it is left untouched.
bool TDownloadFileInfo::ReplaceFile(TRunFiles& files, std::string* why) {
  if (localFile_.empty()) return false;
  const std::string failed = files.SwapIn(localFile_, tempFile_, OldFile());
  if (why) *why = failed;
  return failed.empty();
}

// Call it only with a patch chosen, as patch_ is dereferenced unchecked, and after Prepare, which
// sets the names used here. The copy carries the patch's own size and check, so it can be
// downloaded like any entry.
TDownloadFileInfo TDownloadFileInfo::PatchDownload() const {
  TDownloadFileInfo patch;
  patch.url_ = patch_->url;
  patch.fileName_ = fileName_ + ".patch";
  patch.localFile_ = localFile_;
  patch.tempFile_ = PatchFile();
  patch.size_ = patch_->check.size;
  patch.check_ = patch_->check;
  return patch;
}

bool InstallsConfigFile(const TDownloadFileInfo& entry, TRunFiles& files, const TRunPlace& place) {
  const std::string& local = entry.LocalFile();
  const std::string& dir = place.dir;
  if (local.empty() || !local.starts_with(dir) || !place.configFile.starts_with(dir)) return false;
  return files.NameKey(local.substr(dir.size())) ==
         files.NameKey(place.configFile.substr(dir.size()));
}

// All names are gathered first, so list order does not matter. With "a.dll" and "a.dll.bak" both
// listed, the second is refused; "b.bak" without "b" passes.
void RefuseWorkNames(const std::vector<std::unique_ptr<TDownloadFileInfo>>& entries) {
  std::set<std::string> names;
  for (const auto& e : entries) names.insert(GetUrlFileName(e->URL()));
  for (const auto& e : entries) {
    const std::string name = GetUrlFileName(e->URL());
    if (name == kLockFileName) e->Refuse();
    for (const std::string suffix : {".bak", ".del"})
      if (name.ends_with(suffix) && names.count(name.substr(0, name.size() - suffix.size())))
        e->Refuse();
  }
}

void RefuseNamesItCannotHold(const std::vector<std::unique_ptr<TDownloadFileInfo>>& entries,
                             TRunFiles& files, const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(GetUrlFileName(e->URL()));
  const std::vector<bool> refused = files.NamesItCannotHold(dir, names);
  // Answers are matched to entries by position; entries beyond the end of a shorter answer are not
  // refused here.
  for (std::size_t i = 0; i < entries.size() && i < refused.size(); ++i)
    if (refused[i]) entries[i]->Refuse();
  // NAME.bak and NAME.del must fit in a directory entry too: without them no copy can come
  // down or be kept aside. ".bak" and ".del" are of one length.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!files.NameFits(names[i] + ".bak"))
      entries[i]->Refuse(names[i] + ".bak would be too long a name for this system");
}

// Numbering must have no gap: with FILE1, FILE2 and FILE4, reading stops at the missing FILE3 and
// gives two entries.
std::vector<std::unique_ptr<TDownloadFileInfo>> ReadListedNames(const TIniSource& ini,
                                                                const std::string& listFile,
                                                                TRunFiles& files,
                                                                const std::string& dir) {
  const TMemIniFile list(ini, listFile);
  std::vector<std::string> urls;
  for (int i = 1; i <= MaxUpdateFiles; ++i) {
    std::string url = list.ReadString("UPDATEFILE", "FILE" + std::to_string(i));
    if (url.empty()) break;
    urls.push_back(std::move(url));
  }
  return EntriesNamed(urls, files, dir);
}

std::vector<std::unique_ptr<TDownloadFileInfo>> EntriesNamed(const std::vector<std::string>& urls,
                                                             TRunFiles& files,
                                                             const std::string& dir) {
  std::vector<std::unique_ptr<TDownloadFileInfo>> entries;
  for (const std::string& url : urls) {
    entries.push_back(std::make_unique<TDownloadFileInfo>());
    entries.back()->SetURL(url);
  }
  RefuseWorkNames(entries);
  RefuseNamesItCannotHold(entries, files, dir);
  for (const auto& entry : entries) entry->Prepare(dir);
  return entries;
}
