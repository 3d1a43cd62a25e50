#pragma once
// A run without a window: messages and the answers to questions on standard error, and the
// progress as one line redrawn on a terminal, or one line per file elsewhere.
#include <cstdint>
#include <cstdio>
#include <string>

#include "RunPresenter.h"

// How often the progress line is redrawn on a terminal.
constexpr uint32_t kConsoleProgressIntervalMs = 200;

class TConsolePresenter : public TRunPresenter {
 public:
  // `answerYes`: the answer to every question ("否", the safe one, unless --yes).
  TConsolePresenter(std::FILE* out, bool terminal, bool answerYes);

  void Message(const std::string& text, const std::string& reason) override;
  bool Ask(const std::string& text, const std::string& caption) override;
  void Progress(const TProgressView& view, bool final) override;

 private:
  void EndLine();

  std::FILE* out_;
  bool terminal_;
  bool answerYes_;
  bool lineOpen_ = false;  // a progress line waits to be redrawn or ended
  std::string lastFile_;   // the file the last line was about
  std::string lastNote_;
  uint32_t drawnTick_ = 0;
};
