#include "ui/common/RunController.h"

#include <utility>

namespace {

constexpr char kUpdateText[] = "升级";
constexpr char kCancelText[] = "取消";

}  // namespace

TRunController::TRunController(TRunWindow& window, TRunPlatform platform, TRunPlace place,
                               int minorMaximum, int majorMaximum, std::string firstFileName)
    : window_(window), fileShown_(std::move(firstFileName)) {
  TRunObserver& observer = *this;  // a private base: converted here, where it is accessible
  run_ = std::make_unique<TUpdateRun>(platform, std::move(place), observer, minorMaximum,
                                      majorMaximum);
}

TRunController::~TRunController() = default;

void TRunController::UpdateClicked() {
  // An error that left the run keeps it marked as under way: the next click only resets it.
  if (run_->Execute()) StopUpdate();
  if (run_->CloseRequested() && !run_->Running()) {
    run_->ClearCloseRequest();
    window_.CloseWindow();
  }
}

void TRunController::CloseClicked() {
  StopUpdate();
  window_.CloseWindow();
}

bool TRunController::MayClose() {
  // The run still uses the entries and the client: cancel it and close once it has returned.
  if (run_->Running()) {
    run_->RequestClose();
    window_.SetText(TRunText::UpdateButton, kUpdateText);
    return false;
  }
  run_->ClearFileList();
  return true;
}

void TRunController::StopUpdate() {
  run_->StopUpdate();
  window_.SetText(TRunText::UpdateButton, kUpdateText);
}

void TRunController::Started() {
  window_.SetText(TRunText::UpdateButton, kCancelText);
}

void TRunController::ListAddress(const std::string& address) {
  window_.SetText(TRunText::ListAddress, address);
}

void TRunController::Message(const std::string& text, const std::string&) {
  window_.ShowBox(TRunBox::Message, text);
}

bool TRunController::Ask(const std::string& text, const std::string& caption, const std::string&) {
  return window_.AskYesNo(text, caption);
}

void TRunController::Error(const std::string& text) {
  window_.ShowBox(TRunBox::Error, text);
}

// A run that ends well closes the window; any other end leaves it open for another try.
void TRunController::Ended(TRunOutcome outcome, bool, const std::string&) {
  if (outcome == TRunOutcome::Updated || outcome == TRunOutcome::PartlyUpdated)
    window_.CloseWindow();
}

void TRunController::Progress(const TProgressView& view, bool) {
  window_.SetBars(view.Minor, view.Major);
  if (view.RateKnown) window_.SetText(TRunText::Rate, view.Rate);
  // A state the run waits in shows over the file's name for as long as it lasts.
  if (!view.FileName.empty()) fileShown_ = view.FileName;
  window_.SetText(TRunText::FileName, view.Note.empty() ? fileShown_ : view.Note);
  if (!view.FileName.empty()) window_.SetText(TRunText::FileSize, std::to_string(view.FileSize));
}
