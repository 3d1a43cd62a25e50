/*
 * Takes the body of a response that should continue a partly downloaded file. The first Write
 * settles whether to append, start over or refuse; Matches settles it when no byte came, so an
 * empty body is judged too.
 */
#include "ResumedBody.h"

#include <string>

#include "ContentRange.h"

TResumedBody::TResumedBody(TFileStream& file, const TFileCheck& check,
                           const TIdHTTPResponse& response, std::function<void()> startedOver)
    : file_(file), check_(check), response_(response), startedOver_(std::move(startedOver)) {
  bound_.emplace(file_, check_);
}

void TResumedBody::Decide() {
  // A 206 alone is not enough: its range must also fit the bytes already held and the expected
  // size.
  if (response_.ResponseCode == 206 &&
      RangeContinuesAt(response_.ContentRange, file_.Resumed(), check_.size)) {
    mode_ = TMode::Appending;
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
  // The refusal comes before the bound body gets any data, so no bytes of an unsuitable response
  // reach it.
  if (mode_ == TMode::Refused)
    throw EResumeRefused("\"" + response_.ResponseText + "\" with Content-Range \"" +
                         response_.ContentRange + "\" does not continue a file of " +
                         std::to_string(file_.Resumed()) + " bytes");
  bound_->Write(data, size);
}

bool TResumedBody::Matches() {
  if (mode_ == TMode::Undecided) Decide();
  return mode_ != TMode::Refused && bound_->Matches();
}
