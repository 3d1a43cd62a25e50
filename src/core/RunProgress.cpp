#include "core/RunProgress.h"

#include <algorithm>

#include "core/BarScale.h"

void TRunProgress::StartList() {
  filePhase_ = false;
}

void TRunProgress::StartFiles() {
  filePhase_ = true;
  patchPending_ = false;
  base_ = 0;
  progress_ = 0;
  SetMajorTotal(totalSize_);
}

void TRunProgress::AddSize(int64_t size) {
  if (size > 0) totalSize_ += size;
}

void TRunProgress::StartPatch(int64_t listedSize) {
  patchPending_ = true;
  patchListed_ = std::max<int64_t>(listedSize, 0);
  patchFrom_ = base_;
}

void TRunProgress::PatchApplied() {
  patchPending_ = false;
  majorTop_ = std::max(majorTop_, Reach(progress_));
}

void TRunProgress::PatchFailed(int64_t wholeSize) {
  if (!patchPending_) return;
  patchPending_ = false;
  // An entry whose size the server did not announce had no share in the total, nor its patch.
  const int64_t change =
      wholeSize > 0 ? (base_ - patchFrom_) - patchListed_ + wholeSize : base_ - patchFrom_;
  totalSize_ += change;
  const int shownMax = BarMaximum(majorTotal_);
  majorTotal_ += change;
  majorTop_ = std::max(SameShare(majorTop_, shownMax, BarMaximum(majorTotal_)), Reach(progress_));
}

void TRunProgress::ContinueFrom(int64_t onDisk) {
  StartNext();
  earlier_ = onDisk;
  Count(received_);
}

void TRunProgress::BeginTransfer(int64_t length) {
  StartNext();
  transferring_ = true;
  minorTotal_ = length;
  received_ = 0;
  if (filePhase_) return;
  // The list's bytes alone, in the range the bar has.
  base_ = 0;
  progress_ = 0;
  majorTop_ = 0;
}

void TRunProgress::Work(int64_t count) {
  if (transferring_) Count(count);
}

void TRunProgress::EndTransfer(int64_t kept) {
  base_ += kept;
  transferring_ = false;
  ended_ = true;
}

TBarState TRunProgress::Minor() const {
  // A continued transfer announces only the rest of its file.
  const int64_t total = minorTotal_ > 0 ? earlier_ + minorTotal_ : 0;
  return {BarMaximum(total), BarPosition(TransferCount(), total)};
}

TBarState TRunProgress::Major() const {
  return {BarMaximum(majorTotal_), majorTop_};
}

void TRunProgress::Count(int64_t count) {
  received_ = count;
  progress_ = base_ + earlier_ + count;
  majorTop_ = std::max(majorTop_, Reach(progress_));
}

void TRunProgress::SetMajorTotal(int64_t total) {
  majorTotal_ = total;
  majorTop_ = BarPosition(progress_, majorTotal_);
}

int TRunProgress::Reach(int64_t done) const {
  const int position = BarPosition(done, majorTotal_);
  return patchPending_ && position > 0 && position == BarMaximum(majorTotal_) ? position - 1
                                                                              : position;
}

void TRunProgress::StartNext() {
  if (!ended_) return;
  ended_ = false;
  earlier_ = received_ = minorTotal_ = 0;
}
