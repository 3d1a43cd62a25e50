#include "core/RunProgress.h"

#include <algorithm>

#include "core/BarScale.h"

void TRunProgress::StartList() {
  filePhase_ = false;
}

void TRunProgress::StartFiles() {
  filePhase_ = true;
  base_ = 0;
  progress_ = 0;
  SetMajorTotal(totalSize_);
}

void TRunProgress::AddSize(int64_t size) {
  if (size > 0) totalSize_ += size;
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
  majorTop_ = std::max(majorTop_, BarPosition(progress_, majorTotal_));
}

void TRunProgress::SetMajorTotal(int64_t total) {
  majorTotal_ = total;
  majorTop_ = BarPosition(progress_, majorTotal_);
}

void TRunProgress::StartNext() {
  if (!ended_) return;
  ended_ = false;
  earlier_ = received_ = minorTotal_ = 0;
}
