#pragma once
// What a file's patch path takes from the download pass it runs in: the pass's own way of
// bringing a file down, and its place for the copies to flush. Handed over as three calls,
// so that the patch path needs nothing else of the pass.
#include <cstddef>
#include <functional>
#include <memory>

#include "engine/RunFiles.h"

class TDownloadFileInfo;

struct TPassTransfer {
  // Ends the download before this one: its last bytes on disk, its hash checked.
  std::function<void()> endPrevious;
  // Brings a download down as the pass brings any entry, for the FileList index given, and
  // waits for its end; its still open file when it arrived whole, else nullptr.
  std::function<std::unique_ptr<TWorkFile>(TDownloadFileInfo& download, std::size_t index)>
      downloadAlone;
  // Keeps the copy of the entry at that index, whole and still open, for the pass's flush.
  std::function<void(std::size_t index, std::unique_ptr<TWorkFile> file)> keepCopy;
};
