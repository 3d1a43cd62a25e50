// The file steps of an update run: list entries, downloads, swaps and clean-up.
#include <QLabel>
#include <QProgressBar>
#include <set>

#include "BarScale.h"
#include "GlobalFunction.h"
#include "Main.h"
#include "WholeDownload.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

namespace {

// Asks the server for an entry's size; a failed query leaves the size at 0.
void QuerySize(TIdHTTP& client, TDownloadFileInfo& entry, int64_t& totalSize) {
  try {
    client.Head(entry.URL());
    entry.SetSize(client.Response.ContentLength);
    if (entry.Size() > 0) totalSize += entry.Size();  // -1 is "unknown", not a size
    client.Disconnect();
  } catch (const std::exception&) {
  }
}

// Finishes a download that arrived whole: with the installed file's permission bits, on disk,
// closed. False when any of that fails, so the copy is never swapped in.
bool Finish(TFileStream& file, const TDownloadFileInfo& entry) {
  try {
    file.CopyPermissions(entry.LocalFile());
    file.Sync();
    file.Close();
  } catch (const EFileError&) {
    return false;
  }
  return true;
}

// An entry named like another entry's work file (NAME.bak, NAME.del) would be overwritten by
// that entry's download or deleted by its clean-up, so it is refused.
void RefuseWorkNames(const std::vector<std::unique_ptr<TDownloadFileInfo>>& entries) {
  std::set<std::string> names;
  for (const auto& e : entries) names.insert(GetUrlFileName(e->URL()));
  for (const auto& e : entries) {
    const std::string name = GetUrlFileName(e->URL());
    for (const std::string suffix : {".bak", ".del"})
      if (name.ends_with(suffix) && names.count(name.substr(0, name.size() - suffix.size())))
        e->Refuse();
  }
}

}  // namespace

void TfrmMain::ClearFileList() {
  FileList.clear();
  complete_.clear();
  TotalSize = 0;
}

void TfrmMain::BuildFileList() {
  TIdHTTP sizer;  // default settings, no events: the size queries show no progress
  const TIniFile list(ListFile);
  ClearFileList();
  for (int i = 1; i <= MaxUpdateFiles; ++i) {
    const std::string index = std::to_string(i);
    std::string url = list.ReadString("UPDATEFILE", "FILE" + index);
    if (url.empty()) break;
    auto entry = std::make_unique<TDownloadFileInfo>();
    entry->SetURL(std::move(url));
    entry->SetVersion(list.ReadString("UPDATEFILE", "VERSION" + index));
    FileList.push_back(std::move(entry));
  }
  RefuseWorkNames(FileList);
  for (const auto& entry : FileList) {
    if (!Downloading) break;  // cancelled or closing: no further request
    // An entry that will never be downloaded is not asked about either.
    if (entry->Allowed()) QuerySize(sizer, *entry, TotalSize);
  }
}

bool TfrmMain::DownloadFiles() {
  majorTotal_ = TotalSize;
  pgbMajor->setRange(0, BarMaximum(TotalSize));
  pgbMajor->setValue(0);
  Progress = 0;
  progressBase_ = 0;
  filePhase_ = true;
  complete_.assign(FileList.size(), false);
  const bool ok = DownloadEach();
  ShowProgress(true);  // the last figures, however the downloads ended
  return ok;
}

bool TfrmMain::DownloadEach() {
  for (std::size_t i = 0; i < FileList.size(); ++i) {
    TDownloadFileInfo& entry = *FileList[i];
    if (!entry.Prepare()) continue;
    if (!Downloading) return false;
    // An earlier entry of the same name loses its copy: this download rewrites NAME.bak.
    for (std::size_t j = 0; j < i; ++j)
      if (FileList[j]->TempFile() == entry.TempFile()) complete_[j] = false;
    lbCurrentDownloadFileName->setText(ToQString(entry.FileName()));
    lbFileSize->setText(QString::number(entry.Size()));
    complete_[i] = DownloadEntry(entry);
    if (!Downloading) return false;
  }
  return true;
}

bool TfrmMain::DownloadEntry(TDownloadFileInfo& entry) {
  TFileStream file(entry.TempFile());  // a failure here leaves the run, with path and reason
  bool ok = true;
  try {
    IdHTTP->Get(entry.URL(), file);
  } catch (const std::exception&) {
    ok = false;
  }
  progressBase_ += file.Written();
  const TDownloadOutcome outcome{IdHTTP->Response.ResponseCode, IdHTTP->Response.ContentLength,
                                 file.Written(), entry.Size()};
  if (!ok || !Downloading || !IsWholeDownload(outcome)) return false;
  return Finish(file, entry);
}

bool TfrmMain::ReplaceFiles() {
  try {
    for (std::size_t i = 0; i < FileList.size(); ++i) {
      TDownloadFileInfo& entry = *FileList[i];
      if (entry.LocalFile().empty()) continue;
      // A download that did not arrive whole fails here like a swap that could not be made.
      const bool whole = i < complete_.size() && complete_[i];
      if (whole && entry.ReplaceFile()) continue;
      if (!AskYesNo(this, entry.FileName() + "升级失败,是否继续？", "错误")) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  try {
    SyncDirectory(AppPath);
  } catch (const EFileError&) {
    // The swaps are made; a failed flush of the directory does not undo them.
  }
  return true;
}

bool TfrmMain::DeleteOldFiles() {
  try {
    for (const auto& entry : FileList)
      if (!entry->LocalFile().empty() && FileExists(entry->OldFile())) DeleteFile(entry->OldFile());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
