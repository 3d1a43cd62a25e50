// A changed file moved as a patch: the patch is a bound download of its own (NAME.patch),
// decoded against the installed copy into NAME.bak beside the window; any failure leaves the
// whole file to come down instead, in the same pass.
#include "engine/PatchedDownload.h"

#include <atomic>

#include "engine/DownloadFileInfo.h"
#include "engine/DownloadNotes.h"
#include "engine/MovedBytes.h"
#include "engine/UpdateRun.h"
#include "trust/BoundStream.h"

bool TPatchedDownload::Download(TDownloadFileInfo& entry, std::size_t index) {
  pass_.endPrevious();  // the previous download ends first: the patch's end is awaited here
  TDownloadFileInfo patch = entry.PatchDownload();
  run_.currentSize_ = patch.Size();  // "文档大小": what comes down
  run_.progress_.StartPatch(patch.Size());
  std::unique_ptr<TWorkFile> file = pass_.downloadAlone(patch, index);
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
    if (copy) LogMoved(run_.Log, entry, "patch", moved);
  }
  file.reset();
  // A whole patch is no use once tried; a cut-off one waits for a later run to continue it.
  if (patchWhole) run_.platform_.files.Delete(patch.TempFile());
  if (copy) {
    run_.progress_.PatchApplied();
    pass_.keepCopy(index, std::move(copy));
    return true;
  }
  run_.currentSize_ = entry.Size();
  if (!run_.Downloading) return true;  // cancelled: nothing more comes down
  run_.Log.Line("patch for " + entry.FileName() + " not applied (" + why +
                "): the whole file comes down");
  run_.progress_.PatchFailed(entry.Size());
  return false;
}

std::unique_ptr<TWorkFile> TPatchedDownload::ApplyPatch(const TDownloadFileInfo& entry,
                                                        const std::string& patchPath,
                                                        std::string& why) {
  TRunFiles& files = run_.platform_.files;
  const auto source = files.Map(entry.LocalFile(), why);
  if (!source) return nullptr;
  const auto patch = files.Map(patchPath, why);
  if (!patch) return nullptr;
  std::unique_ptr<TWorkFile> out = files.Create(entry.TempFile());
  if (DecodeInto(*out, *source, *patch, *entry.Check(), why)) {
    NoteDigest(*out, *entry.Check());
    out->CopyPermissions(entry.LocalFile());
    out->StartWriteback();
    return out;
  }
  out.reset();
  files.Delete(entry.TempFile());
  return nullptr;
}

namespace {

// The bound stream's count and hash without a file behind it: the bytes are in place already.
class TNowhere : public TStream {
 public:
  void Write(const char*, std::size_t) override {}
};

}  // namespace

bool TPatchedDownload::DecodeInto(TWorkFile& out, const TMappedFile& source,
                                  const TMappedFile& patch, const TFileCheck& check,
                                  std::string& why) {
  // One byte past the listed size, so that an output running past it is seen there.
  const auto mapping = out.MapOutput(check.size + 1, why);
  if (!mapping) return false;
  TNowhere nowhere;
  // Hashed as it is made, and cut one byte past the listed size, as a download is.
  TBoundStream bound(nowhere, check);
  bool decoded = false;
  try {
    auto decode = run_.platform_.patches->Start(source.Bytes(), patch.Bytes(), mapping->Bytes());
    std::size_t hashed = 0;
    decoded = DecodeBeside(*decode, why, [&] {
      // The slice just made is read once more, for its hash; then neither file's pages it
      // touched need stay in memory.
      bound.Write(mapping->Bytes().data() + hashed, decode->Made() - hashed);
      hashed = decode->Made();
      mapping->Release(hashed);
      source.Release();
    });
    if (decoded) mapping->Finish(static_cast<int64_t>(decode->Made()));
  } catch (const std::exception& e) {
    why = e.what();
    decoded = false;
  }
  if (!decoded) return false;
  if (bound.Matches()) return true;
  why = "its output is not the listed file";
  return false;
}

bool TPatchedDownload::DecodeBeside(TPatchDecode& decode, std::string& why,
                                    const std::function<void()>& sliceMade) {
  std::atomic<bool> stop{!run_.Downloading};
  run_.decodeStop_ = &stop;
  bool ended = false;
  std::string failed;
  RunOnWorkers(run_.platform_.events, 1, 1, [&](std::size_t) {
    try {
      while (!stop && !ended) {
        ended = decode.Step();
        sliceMade();
      }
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
