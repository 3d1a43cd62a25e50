// The file steps of an update run: list entries, downloads, swaps and clean-up.
#include <QLabel>

#include "GlobalFunction.h"
#include "Main.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

namespace {

// Asks the server for an entry's size and returns it; a failed query leaves the size at 0.
int64_t QuerySize(TIdHTTP& client, TDownloadFileInfo& entry) {
  try {
    client.Head(entry.URL());
    entry.SetSize(client.Response.ContentLength);
    client.Disconnect();
  } catch (const std::exception&) {
  }
  return entry.Size();
}

// Finishes a download that arrived whole: on disk, closed, with the installed file's
// permission bits. False when any of that fails, so the copy is never swapped in.
bool Finish(TFileStream& file, const TDownloadFileInfo& entry) {
  try {
    file.Sync();
    file.Close();
  } catch (const EFileError&) {
    return false;
  }
  CopyPermissions(entry.LocalFile(), entry.TempFile());
  return true;
}

}  // namespace

void TfrmMain::ClearFileList() {
  FileList.clear();
  complete_.clear();
  progress_.ClearSizes();
}

void TfrmMain::BuildFileList() {
  TIdHTTP sizer;    // default settings, no events: the size queries show no progress
  sizer_ = &sizer;  // so that a cancel reaches it
  const struct Forget {
    TIdHTTP*& client;
    ~Forget() { client = nullptr; }
  } forget{sizer_};
  const TIniFile list(ListFile);
  ClearFileList();
  for (int i = 1; i <= MaxUpdateFiles; ++i) {
    const std::string index = std::to_string(i);
    std::string url = list.ReadString("UPDATEFILE", "FILE" + index);
    if (url.empty()) break;
    auto entry = std::make_unique<TDownloadFileInfo>();
    entry->SetURL(std::move(url));
    entry->SetVersion(list.ReadString("UPDATEFILE", "VERSION" + index));
    // An entry that will never be downloaded is not asked about either, nor any after a cancel.
    if (Downloading && IsPlainFileName(GetUrlFileName(entry->URL())))
      progress_.AddSize(QuerySize(sizer, *entry));
    FileList.push_back(std::move(entry));
  }
}

bool TfrmMain::DownloadFiles() {
  progress_.StartFiles();
  ShowProgress(true);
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
  progress_.EndTransfer(file.Written());
  const int64_t announced = IdHTTP->Response.ContentLength;
  if (!ok || !Downloading || (announced >= 0 && file.Written() != announced)) return false;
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
