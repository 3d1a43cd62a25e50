/*
 * Keeps the numbers behind two progress bars, one for the current transfer and one for the whole
 * phase. File sizes must be added before StartFiles, which takes the overall total from them.
 */
#include "RunProgress.h"

#include <algorithm>

#include "BarScale.h"

void TRunProgress::StartList() {
  filePhase_ = false;
  base_ = 0;
  progress_ = 0;
  majorTop_ = 0;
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
  earlier_ = onDisk;
  Work(received_);
}

void TRunProgress::BeginTransfer(int64_t length) {
  minorTotal_ = length;
  received_ = 0;
  if (!filePhase_) SetMajorTotal(length);
}

void TRunProgress::Work(int64_t count) {
  received_ = count;
  progress_ = base_ + earlier_ + count;
  // The overall bar holds its highest position under one total, even when a file starts over and
  // progress_ drops.
  majorTop_ = std::max(majorTop_, BarPosition(progress_, majorTotal_));
}

void TRunProgress::EndTransfer(int64_t kept) {
  base_ += kept;
  earlier_ = received_ = 0;
}

// With 300 bytes on disk and 700 announced, the total is 1000; an unknown length gives 0.
TBarState TRunProgress::Minor() const {
  // A continued transfer announces only the rest of its file.
  const int64_t total = minorTotal_ > 0 ? earlier_ + minorTotal_ : 0;
  return {BarMaximum(total), BarPosition(TransferCount(), total)};
}

TBarState TRunProgress::Major() const {
  return {BarMaximum(majorTotal_), majorTop_};
}

void TRunProgress::SetMajorTotal(int64_t total) {
  majorTotal_ = total;
  majorTop_ = BarPosition(progress_, majorTotal_);
}
