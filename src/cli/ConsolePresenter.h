#pragma once
// A run without a window: messages and the answers to questions on standard error, and the
// progress as one line redrawn on a terminal, or one line per file that came down elsewhere.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/EventPump.h"
#include "engine/RunObserver.h"

// How often the progress line is redrawn on a terminal.
constexpr uint32_t kConsoleProgressIntervalMs = 200;

class TConsolePresenter : public TRunObserver {
 public:
  // `answerYes`: the answer to every question ("否", the safe one, unless --yes).
  TConsolePresenter(std::FILE* out, bool terminal, bool answerYes, TClock& clock);

  void Message(const std::string& text, const std::string& reason) override;
  bool Ask(const std::string& text, const std::string& caption, const std::string& reason) override;
  void Progress(const TProgressView& view, bool final) override;
  void Arrived(const TFileArrival& file) override;
  void Error(const std::string& text) override;
  // A failure that no message explained is still explained here.
  void Ended(TRunOutcome outcome, bool said, const std::string& reason) override;

 private:
  void EndLine();

  std::FILE* out_;
  TClock& clock_;
  bool terminal_;
  bool answerYes_;
  bool lineOpen_ = false;  // a progress line waits to be redrawn or ended
  std::string lastNote_;   // the waiting state the last line was about
  uint32_t drawnTick_ = 0;
};
