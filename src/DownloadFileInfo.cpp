#include "DownloadFileInfo.h"

#include <cerrno>

#include "GlobalFunction.h"
#include "platform/Files.h"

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
  if (FileExists(old)) DeleteFile(old);
  if (PathExists(old)) return false;  // nowhere to keep the previous copy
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
