#pragma once
// How an update run reaches its user. The window shows boxes, bars and labels by itself; a run
// without a window is given a presenter that writes to standard error instead. The steps, rules
// and messages of the run are the same either way.
#include <cstdint>
#include <string>

struct TProgressView {
  std::string FileName;  // the file coming down; empty while the list does
  int64_t FileSize = 0;  // its announced size, -1 when none was announced
  int64_t Received = 0;  // bytes of the current transfer
  int64_t RunDone = 0;   // bytes behind the overall figure
  int64_t RunTotal = 0;  // its total; 0 when unknown
  std::string Rate;      // as the window shows it, "12.3KB/S"
  std::string Note;      // a state the run waits in, such as for the application to end
};

class TRunPresenter {
 public:
  virtual ~TRunPresenter() = default;
  // A message of the run; `reason` says what failed (URL, status, system error), if anything.
  virtual void Message(const std::string& text, const std::string& reason) = 0;
  // A question; true to go on.
  virtual bool Ask(const std::string& text, const std::string& caption) = 0;
  // The progress, at most once per display tick; `final` at the end of a phase.
  virtual void Progress(const TProgressView& view, bool final) = 0;
};
