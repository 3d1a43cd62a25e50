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

void TRunProgress::BeginTransfer(int64_t length) {
  minorTotal_ = length;
  minorCount_ = 0;
  if (!filePhase_) SetMajorTotal(length);
}

void TRunProgress::Work(int64_t count) {
  minorCount_ = count;
  progress_ = base_ + count;
  majorTop_ = std::max(majorTop_, BarPosition(progress_, majorTotal_));
}

TBarState TRunProgress::Minor() const {
  return {BarMaximum(minorTotal_), BarPosition(minorCount_, minorTotal_)};
}

TBarState TRunProgress::Major() const {
  return {BarMaximum(majorTotal_), majorTop_};
}

void TRunProgress::SetMajorTotal(int64_t total) {
  majorTotal_ = total;
  majorTop_ = BarPosition(progress_, majorTotal_);
}
