// Continuing a download that an earlier run left cut off: its bytes are hashed (or taken as
// hashed by its note), and only the rest is asked for.
#include <algorithm>

#include "engine/DownloadNotes.h"
#include "engine/DownloadPass.h"
#include "engine/MovedBytes.h"
#include "engine/ResumedBody.h"
#include "engine/UpdateRun.h"

std::unique_ptr<TWorkFile> TDownloadPass::ResumeEntry(TDownloadFileInfo& entry,
                                                      std::unique_ptr<TWorkFile> file) {
  const int64_t earlier = file->Resumed();
  TResumedBody body(*file, *entry.Check(), run_.IdHTTP->Response,
                    [this] { run_.progress_.ContinueFrom(0); });
  run_.Log.Line("resuming " + entry.FileName() + " after " + std::to_string(earlier) + " bytes");
  bool ended = false;  // the transfer ran to its end, neither cut off nor cancelled
  bool tooLong = false;
  if (ContinueNoted(*file, body.Bound(), *entry.Check(), run_.platform_.files.BootId()) ||
      HashEarlierBytes(*file, body.Bound().Earlier())) {
    DropFromCache(*file, earlier);
    run_.progress_.ContinueFrom(earlier);
    run_.IdHTTP->HandleRedirects = true;  // the whole file is checked against the list
    for (int attempt = 1;; ++attempt) {
      run_.IdHTTP->Request.RangeFrom = file->End();
      try {
        run_.IdHTTP->Get(entry.URL(), body);
        file->Drain();
        ended = run_.Downloading;
      } catch (const EBodyTooLong& e) {
        run_.Log.Line(e.what());
        tooLong = true;
      } catch (const std::exception& e) {
        run_.Log.Line(e.what());
      }
      run_.IdHTTP->Request.RangeFrom = 0;
      if (attempt == kResumeAttempts || tooLong || !run_.Downloading ||
          !AskAgain(entry, *file, body))
        break;
      ended = false;
    }
  }
  run_.progress_.EndTransfer(file->End());
  const bool whole = ended && body.Matches();
  run_.Log.Line("GET " + entry.URL() + " from byte " + std::to_string(earlier) + ": " +
                run_.IdHTTP->Response.ResponseText + ", file now " + std::to_string(file->End()) +
                " bytes" + (whole ? ", whole" : ", not whole"));
  Tell(entry, file->End(), run_.IdHTTP->Response.ResponseCode, whole);
  if (whole) {
    NoteDigest(*file, *entry.Check());
    LogMoved(run_.Log, entry, "whole", file->End() - earlier);
    file->CopyPermissions(entry.LocalFile());
    file->StartWriteback();
    return file;
  }
  // Bytes that cannot be the listed file are not worth resuming again: the next run starts
  // clean. A cut-off or cancelled transfer keeps them for the next run to continue.
  if (tooLong || file->End() == 0 ||
      (ended && body.Mode() != TResumedBody::TMode::Refused && !body.RestFrom())) {
    file.reset();
    run_.platform_.files.Delete(entry.TempFile());
  } else {
    NotePartial(*file, body.Bound(), *entry.Check(), run_.platform_.files.BootId());
  }
  return nullptr;
}

// A server that sent only the first part of the rest is asked for the rest again; one that
// cannot serve the range asked for (416) sends the whole file instead. False for any other
// answer, which decides the download as it stands.
bool TDownloadPass::AskAgain(const TDownloadFileInfo& entry, TWorkFile& file, TResumedBody& body) {
  run_.progress_.EndTransfer(0);
  if (const auto rest = body.RestFrom()) {
    run_.Log.Line("asking for the rest of " + entry.FileName() + " from byte " +
                  std::to_string(*rest));
    body.AskFrom(*rest);
  } else if (file.End() > 0 && body.Mode() == TResumedBody::TMode::Undecided &&
             run_.IdHTTP->Response.ResponseCode == 416) {
    run_.Log.Line("starting " + entry.FileName() + " over: the server cannot send the rest");
    body.StartAgain();
  } else {
    return false;
  }
  run_.progress_.ContinueFrom(file.End());
  return true;
}

// The earlier bytes are hashed already and not read again in this run; dropped in pieces so
// that the window takes its events between them.
void TDownloadPass::DropFromCache(const TWorkFile& file, int64_t earlier) {
  constexpr int64_t kPiece = int64_t{64} << 20;
  for (int64_t from = 0; from < earlier && run_.Downloading; from += kPiece) {
    file.DropCached(from, std::min(earlier, from + kPiece));
    run_.platform_.events.ProcessMessages();
  }
}

bool TDownloadPass::HashEarlierBytes(const TWorkFile& file, TStream& hash) {
  // Passes the bytes on, and lets events through once per display tick.
  class TPaced : public TStream {
   public:
    TPaced(TStream& to, TUpdateRun& run)
        : to_(to), run_(run), shown_(run.platform_.clock.Ticks()) {}
    void Write(const char* data, std::size_t size) override {
      to_.Write(data, size);
      const uint32_t now = run_.platform_.clock.Ticks();
      if (now - shown_ < kProgressDisplayIntervalMs) return;
      shown_ = now;
      run_.platform_.events.ProcessMessages();
      if (!run_.Downloading) throw std::runtime_error("cancelled");
    }

   private:
    TStream& to_;
    TUpdateRun& run_;
    uint32_t shown_;
  } paced(hash, run_);
  try {
    file.ReadResumed(paced);
  } catch (const std::exception& e) {
    run_.Log.Line("reading the earlier bytes of " + file.Path() + ": " + e.what());
    return false;
  }
  return true;
}
