/*
 * Fits the answer to a ranged request onto the bytes already in the file, while one bound stream
 * checks the whole. The first Write, or Matches when no body came, calls Decide, which fixes the
 * mode for that answer. After a partial range, RestFrom gives the next offset and AskFrom reopens
 * the decision, leaving the bound stream as it is so that its count and hash carry on.
 */
#include "engine/ResumedBody.h"

#include <string>

#include "core/ContentRange.h"

TResumedBody::TResumedBody(TWorkFile& file, const TFileCheck& check,
                           const THttpResponseInfo& response, std::function<void()> startedOver)
    : file_(file),
      check_(check),
      response_(response),
      startedOver_(std::move(startedOver)),
      from_(file.Resumed()) {
  bound_.emplace(file_, check_);
}

void TResumedBody::Decide() {
  const auto end = response_.ResponseCode == 206
                       ? RangeEndFrom(response_.ContentRange, from_, check_.size)
                       : std::nullopt;
  if (end) {
    mode_ = TMode::Appending;
    end_ = *end;
  } else if (response_.ResponseCode == 200) {
    // The server sends the whole file: the earlier bytes and their hash go.
    file_.StartOver();
    bound_.emplace(file_, check_);
    mode_ = TMode::StartedOver;
    if (startedOver_) startedOver_();
  } else {
    mode_ = TMode::Refused;
  }
}

void TResumedBody::Write(const char* data, std::size_t size) {
  if (mode_ == TMode::Undecided) Decide();
  if (mode_ == TMode::Refused)
    throw EResumeRefused("\"" + response_.ResponseText + "\" with Content-Range \"" +
                         response_.ContentRange + "\" does not continue a file of " +
                         std::to_string(from_) + " bytes");
  bound_->Write(data, size);
}

bool TResumedBody::Matches() {
  if (mode_ == TMode::Undecided) Decide();
  return mode_ != TMode::Refused && bound_->Matches();
}

std::optional<int64_t> TResumedBody::RestFrom() const {
  // With 100 bytes listed and an answer covering 40 up to 70, this gives 70 once the file ends
  // there; cut off at 60, it gives nullopt.
  if (mode_ != TMode::Appending || end_ >= check_.size || file_.End() != end_) return std::nullopt;
  return end_;
}

void TResumedBody::AskFrom(int64_t from) {
  from_ = from;
  mode_ = TMode::Undecided;
}

void TResumedBody::StartAgain() {
  file_.StartOver();
  bound_.emplace(file_, check_);
  AskFrom(0);
  if (startedOver_) startedOver_();
}
