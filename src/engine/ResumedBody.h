#pragma once
// The body of a GET that asked for the rest of a cut-off download ("Range: bytes=N-"). The
// answer decides what happens to the file, before its first byte is written: a 206 for the
// missing bytes from N on (all of them, or the first part) is appended, a 200 starts the file
// over, anything else is refused. Either
// way the whole file is hashed and bound to the size the update list gives.
#include <functional>
#include <optional>
#include <stdexcept>

#include "engine/HttpClient.h"
#include "engine/RunFiles.h"
#include "trust/BoundStream.h"
#include "trust/FileCheck.h"

// Thrown by Write for an answer that neither continues the file nor starts it over.
class EResumeRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TResumedBody : public TStream {
 public:
  enum class TMode { Undecided, Appending, StartedOver, Refused };

  // `response` is the client's, read when the body begins; `startedOver` runs when the file
  // is emptied for a whole body.
  TResumedBody(TWorkFile& file, const TFileCheck& check, const THttpResponseInfo& response,
               std::function<void()> startedOver);

  // The body as bound to the listed file: its earlier bytes go to Bound().Earlier() before
  // the GET, or Bound().ContinueFrom takes them as hashed already.
  TBoundStream& Bound() { return *bound_; }
  void Write(const char* data, std::size_t size) override;
  bool Busy(const std::function<void()>& wake) override {
    return mode_ != TMode::Refused && bound_ && bound_->Busy(wake);
  }
  // True when the file now holds exactly the listed bytes. Decides first if the body was
  // empty. Call once the transfer is over.
  bool Matches();
  TMode Mode() const { return mode_; }
  // Where to ask again after a 206 that held only part of the rest, once all of that part has
  // arrived; nullopt after any other answer.
  std::optional<int64_t> RestFrom() const;
  // Readies the body for the answer to "Range: bytes=FROM-" (the file holds FROM bytes).
  void AskFrom(int64_t from);
  // Empties the file, for the answer to a request without a Range.
  void StartAgain();

 private:
  void Decide();

  TWorkFile& file_;
  TFileCheck check_;
  const THttpResponseInfo& response_;
  std::function<void()> startedOver_;
  std::optional<TBoundStream> bound_;
  TMode mode_ = TMode::Undecided;
  int64_t from_ = 0;  // the first byte asked for
  int64_t end_ = 0;   // where an appended answer's range ends
};
