#pragma once
// What a window does for the run controller: it draws what it is told and asks its user. Each
// toolkit's window implements it; the rules of when and what live in TRunController.
#include <string>

#include "core/RunProgress.h"

// The texts the controller sets: the button that starts and cancels the run, and the labels.
enum class TRunText { UpdateButton, ListAddress, FileName, FileSize, Rate };
// A box with one button: a message of the run, or an error that left it.
enum class TRunBox { Message, Error };

class TRunWindow {
 public:
  virtual ~TRunWindow() = default;
  virtual void SetText(TRunText which, const std::string& text) = 0;
  virtual void SetBars(const TBarState& minor, const TBarState& major) = 0;
  virtual void ShowBox(TRunBox kind, const std::string& text) = 0;
  // A question with its own caption; true for yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  // Closes the window as its close box does, which asks TRunController::MayClose first.
  virtual void CloseWindow() = 0;
};
