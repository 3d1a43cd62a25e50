#pragma once
// One pass of downloads over some entries of a run's list: each copy comes down, is checked
// and flushed, and the pass says which arrived whole.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/PassTransfer.h"
#include "engine/RunFiles.h"
#include "trust/BoundStream.h"

class TDownloadFileInfo;
class TResumedBody;
class TUpdateRun;

class TDownloadPass {
 public:
  // `whole`: what earlier passes left, by FileList index; a download here may take an earlier
  // entry's copy (the same NAME.bak).
  TDownloadPass(TUpdateRun& run, std::vector<bool> whole);

  // Downloads the entries at `indices` that need it, then puts every whole copy on disk. False
  // when the run was cancelled meanwhile: then no copy is flushed, and none will be swapped in.
  bool Run(const std::vector<std::size_t>& indices);
  // Which entries' copies arrived whole, by FileList index.
  const std::vector<bool>& Whole() const { return whole_; }

 private:
  // A new download whose transfer has ended: its last block's way to disk and its hash finish
  // while the next file comes in, instead of holding that file up.
  struct TArrived {
    std::size_t index = 0;
    const TDownloadFileInfo* entry = nullptr;  // FileList's, or the patch download of one
    std::unique_ptr<TWorkFile> file;
    std::unique_ptr<TBoundStream> bound;  // declared after file: it refers to it
    bool whole = false;                   // as far as the transfer can tell
    std::string status;                   // the response's status line
    long code = 0;                        // and its status code
  };

  bool DownloadEach(const std::vector<std::size_t>& indices);
  // What the patch path takes of the pass: the patch brought down alone, and the copy kept.
  TPassTransfer Transfer();
  std::unique_ptr<TWorkFile> DownloadAlone(TDownloadFileInfo& download, std::size_t index);
  // The download of entry `index`. A resumed one is finished at once; a new one is left in
  // arrived_ once its transfer has ended, and the previous one is finished.
  void DownloadEntry(TDownloadFileInfo& entry, std::size_t index);
  void FinishArrived();
  // Tells the run's observer how entry's download ended.
  void Tell(const TDownloadFileInfo& entry, int64_t received, long code, bool whole);
  static bool Continuable(const TWorkFile& file, const TDownloadFileInfo& entry);
  // Closes and removes an arrival's file.
  void Discard(TArrived& got);
  // What a body that no SIZEn and SHA256n bind may take.
  int64_t UnboundBodyLimit(const TDownloadFileInfo& entry);
  // Keeps entry `index`'s still open file when it arrived whole (else nullptr), for the flush.
  void Keep(std::size_t index, std::unique_ptr<TWorkFile> file);
  // The same for a NAME.bak that an earlier run left cut off: asks for the rest of it.
  std::unique_ptr<TWorkFile> ResumeEntry(TDownloadFileInfo& entry, std::unique_ptr<TWorkFile> file);
  // Readies another request after an answer that was well-formed but left the file unfinished;
  // false when none is worth making.
  bool AskAgain(const TDownloadFileInfo& entry, TWorkFile& file, TResumedBody& body);
  // Hashes a resumed file's earlier bytes, letting events through meanwhile. False when the
  // run was cancelled or the file could not be read.
  bool HashEarlierBytes(const TWorkFile& file, TStream& hash);
  void DropFromCache(const TWorkFile& file, int64_t earlier);
  void FlushDownloads();

  TUpdateRun& run_;
  std::vector<bool> whole_;
  // Whole downloads not yet on disk, by FileList index; flushed together after the last one.
  std::vector<std::unique_ptr<TWorkFile>> unflushed_;
  std::optional<TArrived> arrived_;
};
