#include "DownloadFileInfo.h"

#include "GlobalFunction.h"
#include "platform/Files.h"

bool TDownloadFileInfo::Prepare() {
  fileName_ = GetUrlFileName(url_);
  if (!IsPlainFileName(fileName_)) {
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
  if (!RenameFile(localFile_, old)) return false;
  if (RenameFile(tempFile_, localFile_)) return true;
  RenameFile(old, localFile_);
  return false;
}
