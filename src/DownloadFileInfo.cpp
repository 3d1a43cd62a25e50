#include "DownloadFileInfo.h"

#include <cerrno>
#include <set>

#include "GlobalFunction.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

bool TDownloadFileInfo::Allowed() const {
  return !refused_ && IsPlainFileName(GetUrlFileName(url_));
}

bool TDownloadFileInfo::Prepare() {
  fileName_ = GetUrlFileName(url_);
  if (!Allowed()) {
    localFile_.clear();
    tempFile_.clear();
    return false;
  }
  localFile_ = AppPath + fileName_;
  tempFile_ = localFile_ + ".bak";
  return needUpdate_;
}

bool TDownloadFileInfo::ReplaceFile() {
  if (localFile_.empty()) return false;
  if (!FileExists(localFile_)) return RenameFile(tempFile_, localFile_);
  const std::string old = OldFile();
  // A leftover copy goes; anything that cannot (a directory) leaves nowhere to keep this one.
  if (!DeleteFile(old) && errno != ENOENT) return false;
  // One atomic exchange: the installed name never goes missing, even if the process dies.
  switch (ExchangeFiles(tempFile_, localFile_)) {
    case TExchangeResult::Done:
      if (RenameFile(tempFile_, old)) return true;
      ExchangeFiles(tempFile_, localFile_);  // put the installed file back
      return false;
    case TExchangeResult::Failed:
      return false;
    case TExchangeResult::Unsupported:
      break;
  }
  // No exchange here (NFS, say): the installed copy gets its second name first and the new
  // copy then moves over the installed name, so that name never goes missing.
  if (LinkFile(localFile_, old)) {
    if (ReplaceName(tempFile_, localFile_)) return true;
    DeleteFile(old);
    return false;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return false;
  // A file system without hard links: two renames, the only way left.
  if (!RenameFile(localFile_, old)) return false;
  if (RenameFile(tempFile_, localFile_)) return true;
  RenameFile(old, localFile_);
  return false;
}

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

std::vector<std::unique_ptr<TDownloadFileInfo>> ReadListedNames(const std::string& listFile) {
  const TMemIniFile list(listFile);
  std::vector<std::unique_ptr<TDownloadFileInfo>> entries;
  for (int i = 1; i <= MaxUpdateFiles; ++i) {
    std::string url = list.ReadString("UPDATEFILE", "FILE" + std::to_string(i));
    if (url.empty()) break;
    entries.push_back(std::make_unique<TDownloadFileInfo>());
    entries.back()->SetURL(std::move(url));
  }
  RefuseWorkNames(entries);
  for (const auto& entry : entries) entry->Prepare();
  return entries;
}
