// One pass of downloads: each file comes down, its copy is checked, and the whole ones go to
// disk together before any swap.
#include "engine/DownloadPass.h"

#include <utility>

#include "core/CappedStream.h"
#include "core/FileError.h"
#include "core/GlobalFunction.h"
#include "core/WholeDownload.h"
#include "engine/DownloadNotes.h"
#include "engine/MovedBytes.h"
#include "engine/PatchedDownload.h"
#include "engine/UpdateRun.h"

namespace {

// Puts a whole download on disk and closes it, after a pass over its file system when `passed`.
// False when that fails, so the copy is never swapped in.
bool Flush(TWorkFile& file, bool passed) {
  try {
    passed ? file.SyncAfterPass() : file.Sync();
    file.Close();
  } catch (const EFileError&) {
    return false;
  }
  return true;
}

// From this many copies on, the flush pass starts with one pass over the file system.
constexpr std::size_t kBatchFlushFrom = 8;
// How many files the flush pass works on at once.
constexpr std::size_t kFileThreads = 4;

constexpr const char* kUnboundLimitReason =
    "the most a file without SIZEn and SHA256n may take: MAXFILESIZE, and the room its disk "
    "must keep free";

}  // namespace

TDownloadPass::TDownloadPass(TUpdateRun& run, std::vector<bool> whole)
    : run_(run), whole_(std::move(whole)), unflushed_(run.FileList.size()) {
  whole_.resize(run.FileList.size(), false);
}

bool TDownloadPass::Run(const std::vector<std::size_t>& indices) {
  bool ok = DownloadEach(indices);
  if (ok) FlushDownloads();
  ok = ok && run_.Downloading;
  unflushed_.clear();  // after a cancel the copies are closed unflushed: none will be swapped in
  return ok;
}

bool TDownloadPass::DownloadEach(const std::vector<std::size_t>& indices) {
  // However the loop ends, the last download's end is finished with it.
  const struct Finish {
    TDownloadPass& pass;
    ~Finish() {
      try {
        pass.FinishArrived();
      } catch (const std::exception&) {
        // its copy is not kept: it is asked about at replacement
      }
    }
  } finish{*this};
  for (const std::size_t i : indices) {
    TDownloadFileInfo& entry = *run_.FileList[i];
    if (!entry.Prepare(run_.place_.dir) || entry.Unverifiable())
      continue;  // the latter fails at replacement
    if (!run_.Downloading) return false;
    // An earlier entry of the same name loses its copy: this download rewrites NAME.bak.
    if (arrived_ && run_.FileList[arrived_->index]->TempFile() == entry.TempFile()) FinishArrived();
    for (std::size_t j = 0; j < i; ++j) {
      if (run_.FileList[j]->TempFile() != entry.TempFile()) continue;
      whole_[j] = false;
      unflushed_[j].reset();
    }
    run_.currentName_ = entry.FileName();
    run_.currentSize_ = entry.Size();
    DownloadEntry(entry, i);
    if (!run_.Downloading) return false;
  }
  return true;
}

void TDownloadPass::Keep(std::size_t index, std::unique_ptr<TWorkFile> file) {
  whole_[index] = file != nullptr;
  unflushed_[index] = std::move(file);
}

std::unique_ptr<TWorkFile> TDownloadPass::DownloadAlone(TDownloadFileInfo& download,
                                                        std::size_t index) {
  DownloadEntry(download, index);
  FinishArrived();
  whole_[index] = false;
  return std::move(unflushed_[index]);
}

TPassTransfer TDownloadPass::Transfer() {
  return {.endPrevious = [this] { FinishArrived(); },
          .downloadAlone = [this](TDownloadFileInfo& download,
                                  std::size_t index) { return DownloadAlone(download, index); },
          .keepCopy = [this](std::size_t index,
                             std::unique_ptr<TWorkFile> file) { Keep(index, std::move(file)); }};
}

void TDownloadPass::DownloadEntry(TDownloadFileInfo& entry, std::size_t index) {
  if (entry.Patch() && TPatchedDownload(run_, Transfer()).Download(entry, index)) return;
  // Only a listed hash can tell whether an earlier run's bytes are the right ones, and only a
  // download known to be of this listed file is worth continuing.
  if (entry.Check() && run_.resumable_.contains(entry.FileName()))
    if (auto earlier = run_.platform_.files.Resume(entry.TempFile(), entry.Check()->size)) {
      if (!NotedForAnother(*earlier, *entry.Check())) {
        FinishArrived();
        return Keep(index, ResumeEntry(entry, std::move(earlier)));
      }
      run_.Log.Line("starting " + entry.FileName() + " over: its cut-off copy is of another file");
    }
  // A failure to create the file leaves the run, with path and reason.
  TArrived got;
  got.index = index;
  got.entry = &entry;
  got.file = run_.platform_.files.Create(entry.TempFile());
  // With a check from the list, the body is hashed on its way and cut one byte past its size;
  // without one, it is cut where it would pass the cap or crowd the disk.
  std::optional<TCappedStream> capped;
  if (entry.Check())
    got.bound = std::make_unique<TBoundStream>(*got.file, *entry.Check());
  else
    capped.emplace(*got.file, UnboundBodyLimit(entry), kUnboundLimitReason);
  bool ok = true;
  // Only a download checked against the list's size and hash may come from elsewhere.
  run_.IdHTTP->HandleRedirects = entry.Check().has_value();
  try {
    run_.IdHTTP->Get(entry.URL(), got.bound ? static_cast<TStream&>(*got.bound) : *capped);
  } catch (const std::exception& e) {
    run_.Log.Line(e.what());
    ok = false;
  }
  run_.progress_.EndTransfer(got.file->End());
  const TDownloadOutcome outcome{run_.IdHTTP->Response.ResponseCode,
                                 run_.IdHTTP->Response.ContentLength, got.file->Written(),
                                 entry.Size()};
  got.whole = ok && run_.Downloading && IsWholeDownload(outcome);
  got.status = run_.IdHTTP->Response.ResponseText;
  got.code = run_.IdHTTP->Response.ResponseCode;
  // The previous download's last block and hash have had this transfer's time to finish.
  FinishArrived();
  arrived_ = std::move(got);
}

// The end of a download whose transfer is over: its last bytes on disk, its hash checked, and
// its copy kept only when whole.
void TDownloadPass::FinishArrived() {
  if (!arrived_) return;
  TArrived got = std::move(*arrived_);
  arrived_.reset();
  const TDownloadFileInfo& entry = *got.entry;
  bool whole = got.whole;
  try {
    got.file->Drain();
  } catch (const std::exception& e) {
    run_.Log.Line(e.what());
    whole = false;
  }
  whole = whole && (!got.bound || got.bound->Matches());
  run_.Log.Line("GET " + entry.URL() + ": " + got.status + ", " +
                std::to_string(got.file->Written()) + " bytes, announced " +
                std::to_string(entry.Size()) + (whole ? ", whole" : ", not whole"));
  Tell(entry, got.file->Written(), got.code, whole);
  if (!whole) {
    if (Continuable(*got.file, entry))
      NotePartial(*got.file, *got.bound, *entry.Check(), run_.platform_.files.BootId());
    else
      Discard(got);
    return Keep(got.index, nullptr);
  }
  if (got.bound) NoteDigest(*got.file, *entry.Check());
  LogMoved(run_.Log, entry, "whole", got.file->Written());
  got.file->CopyPermissions(entry.LocalFile());
  got.file->StartWriteback();
  Keep(got.index, std::move(got.file));
}

void TDownloadPass::Tell(const TDownloadFileInfo& entry, int64_t received, long code, bool whole) {
  run_.observer_.Arrived({.FileName = entry.FileName(),
                          .URL = entry.URL(),
                          .Received = received,
                          .Status = code,
                          .Whole = whole});
}

// A later run continues only bytes of a listed file, and of a file that holds some.
bool TDownloadPass::Continuable(const TWorkFile& file, const TDownloadFileInfo& entry) {
  return entry.Check() && file.End() > 0;
}

// A failed download that no later run could continue is no use to anyone.
void TDownloadPass::Discard(TArrived& got) {
  const std::string path = got.file->Path();
  got.bound.reset();
  got.file.reset();
  if (run_.platform_.files.Delete(path))
    run_.Log.Line("removed " + path.substr(run_.place_.dir.size()) +
                  ": nothing a later run could continue");
}

int64_t TDownloadPass::UnboundBodyLimit(const TDownloadFileInfo& entry) {
  return UnboundLimit(run_.network_.maxFileSize, entry.Size(),
                      run_.platform_.files.FreeSpace(run_.place_.dir));
}

// Every copy that may be swapped in is on disk before the first swap. One pass after the last
// download lets the copies' writeback overlap the downloads, as git's batch fsync does.
void TDownloadPass::FlushDownloads() {
  std::vector<std::size_t> copies;
  for (std::size_t i = 0; i < unflushed_.size(); ++i)
    if (unflushed_[i]) copies.push_back(i);
  // Each file's fsync writes its metadata synchronously and flushes the disk's cache, one wait
  // per file; after one pass over the file system each file finds that done, and still reports
  // its own errors.
  bool passed = false;
  if (copies.size() >= kBatchFlushFrom) {
    RunOnWorkers(run_.platform_.events, 1, 1, [this, &passed](std::size_t) {
      passed = run_.platform_.files.SyncFileSystem(run_.place_.dir);
    });
    if (!run_.Downloading) return;  // cancelled meanwhile: the run stops before any swap
  }
  // Side by side, the files' waits for the disk overlap. A cancel meanwhile stops the run
  // before any swap.
  std::vector<char> flushed(copies.size(), 0);
  RunOnWorkers(run_.platform_.events, copies.size(), kFileThreads,
               [&](std::size_t k) { flushed[k] = Flush(*unflushed_[copies[k]], passed); });
  for (std::size_t k = 0; k < copies.size(); ++k) whole_[copies[k]] = flushed[k] != 0;
}
