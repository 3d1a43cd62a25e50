// The file steps of an update run: list entries, downloads, swaps and clean-up.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BoundStream.h"
#include "FileCheck.h"
#include "GlobalFunction.h"
#include "HashRecord.h"
#include "InstalledFile.h"
#include "Main.h"
#include "ResumedBody.h"
#include "SizeQueries.h"
#include "WholeDownload.h"
#include "WorkerPool.h"
#include "platform/Dialogs.h"
#include "platform/Events.h"
#include "platform/FileNotes.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "platform/Ticks.h"

namespace {

// Puts a whole download on disk and closes it. False when that fails, so the copy is never
// swapped in.
bool Flush(TFileStream& file) {
  try {
    file.Sync();
    file.Close();
  } catch (const EFileError&) {
    return false;
  }
  return true;
}

// From this many copies on, the flush pass starts with one pass over the file system.
constexpr std::size_t kBatchFlushFrom = 8;
// How many files the flush pass and the clean-up work on at once.
constexpr std::size_t kFileThreads = 4;

// A whole download's digest goes with the file, so that the next run's check of the installed
// file need not read it. The flush pass makes the note durable with the bytes.
void NoteDigest(const TFileStream& file, const TFileCheck& check) {
  const int fd = file.Descriptor();
  RemoveFileNote(fd, kPartialNote);
  if (const auto stamp = StampOf(fd))
    WriteFileNote(fd, kDigestNote, DigestRecord(*stamp, check.sha256));
}

// Where the hashing of a cut-off download stands goes with the file, so that the next run
// continues it without reading its bytes again.
void NotePartial(TFileStream& file, TBoundStream& bound, const TFileCheck& check) {
  try {
    file.Drain();
  } catch (const EFileError&) {
    return;  // the file's end is unknown: nothing to note
  }
  const int fd = file.Descriptor();
  const auto stamp = StampOf(fd);
  if (!stamp || stamp->size != file.End() || bound.Count() != static_cast<uint64_t>(file.End()))
    return;  // the hashing and the file disagree: the next run reads the bytes instead
  try {
    WriteFileNote(fd, kPartialNote,
                  PartialRecord(*stamp, check.sha256, BootId(), bound.SavedState()));
  } catch (const std::exception&) {
    // the hashing failed: nothing to note
  }
}

// Takes a cut-off download's bytes as hashed, when its note says how; false otherwise.
bool ContinueNoted(const TFileStream& file, TBoundStream& bound, const TFileCheck& check) {
  const int fd = file.Descriptor();
  const auto stamp = StampOf(fd);
  const auto note = ReadFileNote(fd, kPartialNote);
  if (!stamp || !note || stamp->size != file.Resumed()) return false;
  const auto state = RecordedPartial(*note, *stamp, check.sha256, BootId());
  return state && bound.ContinueFrom(*state, static_cast<uint64_t>(file.Resumed()));
}

// A cut-off download whose note says it was of another listed file (an older release's) is
// no beginning of this one.
bool NotedForAnother(const TFileStream& file, const TFileCheck& check) {
  const auto note = ReadFileNote(file.Descriptor(), kPartialNote);
  const auto target = note ? PartialTarget(*note) : std::nullopt;
  return target && *target != check.sha256;
}

}  // namespace

void TfrmMain::ClearFileList() {
  FileList.clear();
  complete_.clear();
  progress_.ClearSizes();
}

void TfrmMain::BuildFileList() {
  const TMemIniFile list(ListFile);  // hundreds of keys: read once
  ClearFileList();
  for (int i = 1; i <= MaxUpdateFiles; ++i) {
    const std::string index = std::to_string(i);
    std::string url = list.ReadString("UPDATEFILE", "FILE" + index);
    if (url.empty()) break;
    auto entry = std::make_unique<TDownloadFileInfo>();
    entry->SetURL(std::move(url));
    entry->SetVersion(list.ReadString("UPDATEFILE", "VERSION" + index));
    entry->SetCheck(ParseFileCheck(list.ReadString("UPDATEFILE", "SIZE" + index),
                                   list.ReadString("UPDATEFILE", "SHA256" + index)));
    // A signed list vouches only for what it pins down.
    if (trust_.SignedList() && !entry->Check()) entry->SetUnverifiable();
    FileList.push_back(std::move(entry));
  }
  RefuseWorkNames(FileList);
  SkipUpToDate();
  QuerySizes();
}

// Each entry still to download is asked for its size; a failed query leaves it at 0. An
// entry that will never be downloaded is not asked about either.
void TfrmMain::QuerySizes() {
  std::vector<TDownloadFileInfo*> asked;
  std::vector<std::string> urls;
  for (const auto& entry : FileList) {
    if (!entry->NeedUpdate()) continue;
    if (entry->Allowed() && !entry->Unverifiable()) {
      asked.push_back(entry.get());
      urls.push_back(entry->URL());
    } else {
      Log.Line("refused " + entry->URL());
    }
  }
  if (!Downloading) return;                              // cancelled or closing: no request
  TSizeQueries queries(std::move(urls), trust_.caFile);  // the same trust as the window's
  // The same network as the window's; a bound entry's size may come from elsewhere too.
  queries.SetPrepare([this, &asked](TIdHTTP& client, std::size_t i) {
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
    progress_.AddSize(entry.Size());
    Log.Line("HEAD " + entry.URL() + ": " + answer.status + ", size " +
             std::to_string(entry.Size()));
  }
}

// An entry whose installed file already has the listed size and hash needs nothing: checked
// before any size query. With PUBLICKEY set the list, and so the hash, has been verified.
// A file without a note is read whole, so the checks run beside the window, a few at a time.
void TfrmMain::SkipUpToDate() {
  std::vector<TDownloadFileInfo*> checked;
  for (const auto& entry : FileList)
    if (entry->Allowed() && entry->Check()) checked.push_back(entry.get());
  std::vector<char> held(checked.size(), 0);
  RunOnWorkers(checked.size(), kFileThreads, [&](std::size_t k) {
    held[k] = HoldsFile(AppPath + GetUrlFileName(checked[k]->URL()), *checked[k]->Check());
  });
  for (std::size_t k = 0; k < checked.size(); ++k) {
    if (!held[k]) continue;
    checked[k]->SetUpToDate();
    Log.Line("up to date " + GetUrlFileName(checked[k]->URL()));
  }
}

bool TfrmMain::DownloadFiles() {
  SetBackgroundFlushAnchor(ConfigFile);
  progress_.StartFiles();
  ShowProgress(true);
  complete_.assign(FileList.size(), false);
  unflushed_.clear();
  unflushed_.resize(FileList.size());
  std::vector<std::size_t> all(FileList.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  bool ok = DownloadEach(all);
  if (ok) FlushDownloads();
  ok = ok && Downloading;
  unflushed_.clear();  // after a cancel the copies are closed unflushed: none will be swapped in
  ShowProgress(true);  // the last figures, however the downloads ended
  return ok;
}

// The application waited for may have rewritten a file as it ended, after that file was found
// up to date: each such entry is checked again, and one that no longer matches is downloaded
// now, before any swap.
bool TfrmMain::FetchChangedAfterWait() {
  std::vector<std::size_t> checked;
  for (std::size_t i = 0; i < FileList.size(); ++i)
    if (FileList[i]->Allowed() && FileList[i]->Check() && !FileList[i]->NeedUpdate())
      checked.push_back(i);
  std::vector<char> held(checked.size(), 0);
  RunOnWorkers(checked.size(), kFileThreads, [&](std::size_t k) {
    const TDownloadFileInfo& entry = *FileList[checked[k]];
    held[k] = HoldsFile(AppPath + GetUrlFileName(entry.URL()), *entry.Check());
  });
  std::vector<std::size_t> changed;
  for (std::size_t k = 0; k < checked.size(); ++k) {
    if (held[k]) continue;
    FileList[checked[k]]->SetChanged();
    Log.Line("changed while waiting " + GetUrlFileName(FileList[checked[k]]->URL()));
    changed.push_back(checked[k]);
  }
  if (changed.empty() || !Downloading) return Downloading;
  unflushed_.resize(FileList.size());
  bool ok = DownloadEach(changed);
  if (ok) FlushDownloads();
  ok = ok && Downloading;
  unflushed_.clear();
  ShowProgress(true);
  return ok;
}

bool TfrmMain::DownloadEach(const std::vector<std::size_t>& indices) {
  // However the loop ends, the last download's end is finished with it.
  const struct Finish {
    TfrmMain& window;
    ~Finish() {
      try {
        window.FinishArrived();
      } catch (const std::exception&) {
        // its copy is not kept: it is asked about at replacement
      }
    }
  } finish{*this};
  for (const std::size_t i : indices) {
    TDownloadFileInfo& entry = *FileList[i];
    if (!entry.Prepare() || entry.Unverifiable()) continue;  // the latter fails at replacement
    if (!Downloading) return false;
    // An earlier entry of the same name loses its copy: this download rewrites NAME.bak.
    if (arrived_ && FileList[arrived_->index]->TempFile() == entry.TempFile()) FinishArrived();
    for (std::size_t j = 0; j < i; ++j) {
      if (FileList[j]->TempFile() != entry.TempFile()) continue;
      complete_[j] = false;
      unflushed_[j].reset();
    }
    currentName_ = entry.FileName();
    currentSize_ = entry.Size();
    DownloadEntry(entry, i);
    if (!Downloading) return false;
  }
  return true;
}

void TfrmMain::Keep(std::size_t index, std::unique_ptr<TFileStream> file) {
  complete_[index] = file != nullptr;
  unflushed_[index] = std::move(file);
}

void TfrmMain::DownloadEntry(TDownloadFileInfo& entry, std::size_t index) {
  // Only a listed hash can tell whether an earlier run's bytes are the right ones.
  if (entry.Check())
    if (auto earlier = TFileStream::Resume(entry.TempFile(), entry.Check()->size)) {
      if (!NotedForAnother(*earlier, *entry.Check())) {
        FinishArrived();
        return Keep(index, ResumeEntry(entry, std::move(earlier)));
      }
      Log.Line("starting " + entry.FileName() + " over: its cut-off copy is of another file");
    }
  // A failure to create the file leaves the run, with path and reason.
  TArrived got;
  got.index = index;
  got.file = std::make_unique<TFileStream>(entry.TempFile());
  // With a check from the list, the body is hashed on its way and cut one byte past its size.
  if (entry.Check()) got.bound = std::make_unique<TBoundStream>(*got.file, *entry.Check());
  bool ok = true;
  // Only a download checked against the list's size and hash may come from elsewhere.
  IdHTTP->HandleRedirects = entry.Check().has_value();
  try {
    IdHTTP->Get(entry.URL(), got.bound ? static_cast<TStream&>(*got.bound) : *got.file);
  } catch (const std::exception& e) {
    Log.Line(e.what());
    ok = false;
  }
  progress_.EndTransfer(got.file->End());
  const TDownloadOutcome outcome{IdHTTP->Response.ResponseCode, IdHTTP->Response.ContentLength,
                                 got.file->Written(), entry.Size()};
  got.whole = ok && Downloading && IsWholeDownload(outcome);
  got.status = IdHTTP->Response.ResponseText;
  // The previous download's last block and hash have had this transfer's time to finish.
  FinishArrived();
  arrived_ = std::move(got);
}

// The end of a download whose transfer is over: its last bytes on disk, its hash checked, and
// its copy kept only when whole.
void TfrmMain::FinishArrived() {
  if (!arrived_) return;
  TArrived got = std::move(*arrived_);
  arrived_.reset();
  const TDownloadFileInfo& entry = *FileList[got.index];
  bool whole = got.whole;
  try {
    got.file->Drain();
  } catch (const std::exception& e) {
    Log.Line(e.what());
    whole = false;
  }
  whole = whole && (!got.bound || got.bound->Matches());
  Log.Line("GET " + entry.URL() + ": " + got.status + ", " + std::to_string(got.file->Written()) +
           " bytes, announced " + std::to_string(entry.Size()) +
           (whole ? ", whole" : ", not whole"));
  if (!whole) {
    if (got.bound) NotePartial(*got.file, *got.bound, *entry.Check());
    return Keep(got.index, nullptr);
  }
  if (got.bound) NoteDigest(*got.file, *entry.Check());
  got.file->CopyPermissions(entry.LocalFile());
  got.file->StartWriteback();
  Keep(got.index, std::move(got.file));
}

std::unique_ptr<TFileStream> TfrmMain::ResumeEntry(TDownloadFileInfo& entry,
                                                   std::unique_ptr<TFileStream> file) {
  const int64_t earlier = file->Resumed();
  TResumedBody body(*file, *entry.Check(), IdHTTP->Response, [this] { progress_.ContinueFrom(0); });
  Log.Line("resuming " + entry.FileName() + " after " + std::to_string(earlier) + " bytes");
  bool ended = false;  // the transfer ran to its end, neither cut off nor cancelled
  bool tooLong = false;
  if (ContinueNoted(*file, body.Bound(), *entry.Check()) ||
      HashEarlierBytes(*file, body.Bound().Earlier())) {
    DropFromCache(*file, earlier);
    progress_.ContinueFrom(earlier);
    IdHTTP->HandleRedirects = true;  // the whole file is checked against the list
    for (int attempt = 1;; ++attempt) {
      IdHTTP->Request.RangeFrom = file->End();
      try {
        IdHTTP->Get(entry.URL(), body);
        file->Drain();
        ended = Downloading;
      } catch (const EBodyTooLong& e) {
        Log.Line(e.what());
        tooLong = true;
      } catch (const std::exception& e) {
        Log.Line(e.what());
      }
      IdHTTP->Request.RangeFrom = 0;
      if (attempt == kResumeAttempts || tooLong || !Downloading || !AskAgain(entry, *file, body))
        break;
      ended = false;
    }
  }
  progress_.EndTransfer(file->End());
  const bool whole = ended && body.Matches();
  Log.Line("GET " + entry.URL() + " from byte " + std::to_string(earlier) + ": " +
           IdHTTP->Response.ResponseText + ", file now " + std::to_string(file->End()) + " bytes" +
           (whole ? ", whole" : ", not whole"));
  if (whole) {
    NoteDigest(*file, *entry.Check());
    file->CopyPermissions(entry.LocalFile());
    file->StartWriteback();
    return file;
  }
  // Bytes that cannot be the listed file are not worth resuming again: the next run starts
  // clean. A cut-off or cancelled transfer keeps them for the next run to continue.
  if (tooLong || file->End() == 0 ||
      (ended && body.Mode() != TResumedBody::TMode::Refused && !body.RestFrom())) {
    file.reset();
    DeleteFile(entry.TempFile());
  } else {
    NotePartial(*file, body.Bound(), *entry.Check());
  }
  return nullptr;
}

// A server that sent only the first part of the rest is asked for the rest again; one that
// cannot serve the range asked for (416) sends the whole file instead. False for any other
// answer, which decides the download as it stands.
bool TfrmMain::AskAgain(const TDownloadFileInfo& entry, TFileStream& file, TResumedBody& body) {
  progress_.EndTransfer(0);
  if (const auto rest = body.RestFrom()) {
    Log.Line("asking for the rest of " + entry.FileName() + " from byte " + std::to_string(*rest));
    body.AskFrom(*rest);
  } else if (file.End() > 0 && body.Mode() == TResumedBody::TMode::Undecided &&
             IdHTTP->Response.ResponseCode == 416) {
    Log.Line("starting " + entry.FileName() + " over: the server cannot send the rest");
    body.StartAgain();
  } else {
    return false;
  }
  progress_.ContinueFrom(file.End());
  return true;
}

// The earlier bytes are hashed already and not read again in this run; dropped in pieces so
// that the window takes its events between them.
void TfrmMain::DropFromCache(const TFileStream& file, int64_t earlier) {
  constexpr int64_t kPiece = int64_t{64} << 20;
  for (int64_t from = 0; from < earlier && Downloading; from += kPiece) {
    file.DropCached(from, std::min(earlier, from + kPiece));
    ProcessMessages();
  }
}

bool TfrmMain::HashEarlierBytes(const TFileStream& file, TStream& hash) {
  class TPaced : public TStream {
   public:
    TPaced(TStream& to, TfrmMain& window) : to_(to), window_(window) {}
    void Write(const char* data, std::size_t size) override {
      to_.Write(data, size);
      if (GetTickCount() - shown_ < kProgressDisplayIntervalMs) return;
      shown_ = GetTickCount();
      ProcessMessages();
      if (!window_.Downloading) throw std::runtime_error("cancelled");
    }

   private:
    TStream& to_;
    TfrmMain& window_;
    uint32_t shown_ = GetTickCount();
  } paced(hash, *this);
  try {
    file.ReadResumed(paced);
  } catch (const std::exception& e) {
    Log.Line("reading the earlier bytes of " + file.Path() + ": " + e.what());
    return false;
  }
  return true;
}

// Every copy that may be swapped in is on disk before the first swap. One pass after the last
// download lets the copies' writeback overlap the downloads, as git's batch fsync does.
void TfrmMain::FlushDownloads() {
  std::vector<std::size_t> copies;
  for (std::size_t i = 0; i < unflushed_.size(); ++i)
    if (unflushed_[i]) copies.push_back(i);
  // Each file's fsync writes its metadata synchronously, one wait per file; after one pass over
  // the file system they find it written, and still report each file's own errors.
  if (copies.size() >= kBatchFlushFrom) {
    RunOnWorkers(1, 1, [this](std::size_t) { SyncFileSystem(AppPath); });
    if (!Downloading) return;  // cancelled meanwhile: the run stops before any swap
  }
  // Side by side, the files' waits for the disk overlap. A cancel meanwhile stops the run
  // before any swap.
  std::vector<char> flushed(copies.size(), 0);
  RunOnWorkers(copies.size(), kFileThreads,
               [&](std::size_t k) { flushed[k] = Flush(*unflushed_[copies[k]]); });
  for (std::size_t k = 0; k < copies.size(); ++k) complete_[copies[k]] = flushed[k] != 0;
}

bool TfrmMain::RecordsVersion(const TDownloadFileInfo& entry) const {
  return !entry.LocalFile().empty() && entry.LocalFile() == ConfigFile;
}

// The configuration file records the installed version, so it is swapped last, and only when
// every other entry is in place: a release that did not land whole (a failed file, a "否", a
// kill between swaps) still reads as not installed, and the next run repairs it.
bool TfrmMain::ReplaceFiles() {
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
    for (std::size_t k = 0; k < first.size() && go; ++k) go = ReplaceEntry(first[k], allIn);
    for (std::size_t k = 0; k < last.size() && go && allIn; ++k) go = ReplaceEntry(last[k], allIn);
  } catch (const std::exception&) {
    go = false;
  }
  if (!go || !allIn) DropNewVersion();
  if (!go) return false;
  try {
    SyncDirectory(AppPath);
  } catch (const EFileError&) {
    // The swaps are made; a failed flush of the directory does not undo them.
  }
  return true;
}

void TfrmMain::DropNewVersion() {
  for (const auto& entry : FileList) {
    if (!RecordsVersion(*entry) || !DeleteFile(entry->TempFile())) continue;
    partial_ = true;
    Log.Line("removed " + entry->FileName() +
             ".bak: the release did not land whole, so its version is not recorded");
  }
}

bool TfrmMain::ReplaceEntry(std::size_t index, bool& allIn) {
  TDownloadFileInfo& entry = *FileList[index];
  // A download that did not arrive whole fails here like a swap that could not be made.
  const bool whole = index < complete_.size() && complete_[index];
  if (whole && entry.ReplaceFile()) {
    Log.Line("replaced " + entry.FileName());
    return true;
  }
  Log.Line("not replaced " + entry.FileName() + (whole ? ": the swap failed" : ": not whole"));
  allIn = false;
  partial_ = true;
  // The labels keep the last file downloaded; the question names the failed one.
  return Ask(entry.FileName() + "升级失败,是否继续？", "错误");
}

// Every entry's previous copy goes, those skipped as up to date too (a stopped run may have
// swapped them in), and so does a copy downloaded for an entry that turned out up to date.
bool TfrmMain::DeleteOldFiles() {
  std::vector<std::string> leftovers;
  std::vector<std::string> names;
  for (const auto& entry : FileList) {
    if (entry->LocalFile().empty()) continue;
    leftovers.push_back(entry->OldFile());
    if (!entry->NeedUpdate()) leftovers.push_back(entry->TempFile());
  }
  // Freeing a file's blocks may wait for the disk (a discard): side by side, the waits overlap.
  std::vector<char> removed(leftovers.size(), 0);
  RunOnWorkers(leftovers.size(), kFileThreads, [&](std::size_t k) {
    removed[k] = DeleteFile(leftovers[k]);  // none there is fine
  });
  try {
    for (std::size_t k = 0; k < leftovers.size(); ++k)
      if (removed[k]) Log.Line("removed " + leftovers[k].substr(AppPath.size()));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// A list that names the configuration file and whose version is the recorded one landed whole:
// the configuration file is swapped only after every other entry. Work files of its entries
// that are still there were left by a kill before the clean-up ended.
void TfrmMain::RemoveLeftovers() {
  if (GetVersion(ConfigFile).empty() || GetVersion(ConfigFile) != GetVersion(ListFile)) return;
  const auto entries = ReadListedNames(ListFile);
  bool recorded = false;
  for (const auto& entry : entries) recorded = recorded || RecordsVersion(*entry);
  if (!recorded) return;
  for (const auto& entry : entries) {
    if (entry->LocalFile().empty()) continue;
    for (const std::string& left : {entry->OldFile(), entry->TempFile()})
      if (DeleteFile(left))
        Log.Line("removed " + left.substr(AppPath.size()) + ", left by an earlier run");
  }
}
