#pragma once
// A changed file moved as a patch: the patch comes down to NAME.patch as the pass brings any
// file, and is decoded against the installed copy into NAME.bak, mapped, beside the window.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/PassTransfer.h"
#include "engine/PatchDecoding.h"
#include "engine/RunFiles.h"

class TDownloadFileInfo;
class TUpdateRun;
struct TFileCheck;

class TPatchedDownload {
 public:
  TPatchedDownload(TUpdateRun& run, TPassTransfer pass) : run_(run), pass_(std::move(pass)) {}

  // Entry `index` through its chosen patch; NAME.bak is kept when it is the listed file. False,
  // with the reason logged, when the whole file must come instead.
  bool Download(TDownloadFileInfo& entry, std::size_t index);

 private:
  // Decodes the whole patch at `patchPath` against entry's installed copy into NAME.bak; the
  // copy when it is the listed file, else nullptr with the reason in `why`.
  std::unique_ptr<TWorkFile> ApplyPatch(const TDownloadFileInfo& entry,
                                        const std::string& patchPath, std::string& why);
  // Decodes `patch` against `source` into `out`, mapped, and checks the output against `check`;
  // false with the reason in `why` when it is not the listed file.
  bool DecodeInto(TWorkFile& out, const TMappedFile& source, const TMappedFile& patch,
                  const TFileCheck& check, std::string& why);
  // Runs `decode` to its end on a thread beside the window, `sliceMade` after each slice; false
  // when it was stopped.
  bool DecodeBeside(TPatchDecode& decode, std::string& why, const std::function<void()>& sliceMade);

  TUpdateRun& run_;
  TPassTransfer pass_;
};
