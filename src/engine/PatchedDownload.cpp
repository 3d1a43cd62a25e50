// A changed file moved as a patch: the patch is a bound download of its own (NAME.patch),
// decoded against the installed copy into NAME.bak beside the window; any failure leaves the
// whole file to come down instead, in the same pass.
#include <atomic>

#include "core/FileError.h"
#include "engine/DownloadNotes.h"
#include "engine/DownloadPass.h"
#include "engine/UpdateRun.h"

bool TDownloadPass::DownloadPatched(TDownloadFileInfo& entry, std::size_t index) {
  FinishArrived();  // the previous download ends first: the patch's end is awaited here
  TDownloadFileInfo patch = entry.PatchDownload();
  run_.currentSize_ = patch.Size();  // "文档大小": what comes down
  run_.progress_.StartPatch(patch.Size());
  DownloadEntry(patch, index);
  FinishArrived();
  std::unique_ptr<TWorkFile> file = std::move(unflushed_[index]);
  whole_[index] = false;
  std::string why = "the patch did not come down whole";
  std::unique_ptr<TWorkFile> copy;
  const bool patchWhole = file != nullptr;
  if (file && run_.Downloading) {
    const int64_t moved = file->End() - file->Resumed();
    try {
      file->Close();
      file.reset();
      copy = ApplyPatch(entry, patch.TempFile(), why);
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (copy) LogMoved(entry, "patch", moved);
  }
  file.reset();
  // A whole patch is no use once tried; a cut-off one waits for a later run to continue it.
  if (patchWhole) run_.platform_.files.Delete(patch.TempFile());
  if (copy) {
    run_.progress_.PatchApplied();
    Keep(index, std::move(copy));
    return true;
  }
  run_.currentSize_ = entry.Size();
  if (!run_.Downloading) return true;  // cancelled: nothing more comes down
  run_.Log.Line("patch for " + entry.FileName() + " not applied (" + why +
                "): the whole file comes down");
  run_.progress_.PatchFailed(entry.Size());
  return false;
}

std::unique_ptr<TWorkFile> TDownloadPass::ApplyPatch(const TDownloadFileInfo& entry,
                                                     const std::string& patchPath,
                                                     std::string& why) {
  TRunFiles& files = run_.platform_.files;
  const auto source = files.Map(entry.LocalFile(), why);
  if (!source) return nullptr;
  const auto patch = files.Map(patchPath, why);
  if (!patch) return nullptr;
  std::unique_ptr<TWorkFile> out = files.Create(entry.TempFile());
  {
    // Hashed as it is written, and cut one byte past the listed size.
    TBoundStream bound(*out, *entry.Check());
    bool decoded = false;
    try {
      auto decode = run_.platform_.patches->Start(source->Bytes(), patch->Bytes());
      decoded = DecodeBeside(*decode, bound, why);
      out->Drain();
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (decoded && !bound.Matches())
      why = "its output is not the listed file";
    else if (decoded) {
      NoteDigest(*out, *entry.Check());
      out->CopyPermissions(entry.LocalFile());
      out->StartWriteback();
      return out;
    }
  }
  out.reset();
  files.Delete(entry.TempFile());
  return nullptr;
}

bool TDownloadPass::DecodeBeside(TPatchDecode& decode, TStream& out, std::string& why) {
  std::atomic<bool> stop{!run_.Downloading};
  run_.decodeStop_ = &stop;
  bool ended = false;
  std::string failed;
  RunOnWorkers(run_.platform_.events, 1, 1, [&](std::size_t) {
    try {
      while (!stop && !ended) ended = decode.Step(out);
    } catch (const std::exception& e) {
      failed = e.what();
    }
  });
  run_.decodeStop_ = nullptr;
  if (!failed.empty())
    why = "decoding: " + failed;
  else if (!ended)
    why = "the decode was stopped";
  return ended;
}

void TDownloadPass::LogMoved(const TDownloadFileInfo& entry, const char* how, int64_t bytes) {
  if (entry.TempFile() == entry.PatchFile()) return;  // the patch's own download: said after
  run_.Log.Line(entry.FileName() + ": " + how + ", " + std::to_string(bytes) + " bytes moved");
}
