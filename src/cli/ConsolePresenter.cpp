/*
 * Prints a run's messages, answers and progress to one stream. On a terminal Progress leaves its
 * line open for redrawing, and the methods that print lasting text call EndLine first, so that it
 * starts on a line of its own. Elsewhere no line stays open, and Progress prints only a changed
 * note. Questions are answered from a flag fixed at construction; no input is read.
 */
#include "cli/ConsolePresenter.h"

#include "core/HideCredentials.h"

namespace {

// Rounds down, so 199 of 200 gives " 99%", and 100 appears only when all is done. A count past the
// total is held at 100, and an unknown total gives no text.
std::string Percent(int64_t done, int64_t total) {
  if (total <= 0) return "";
  const int64_t pct = done >= total ? 100 : done * 100 / total;
  std::string text = " ";  // appended, not "literal" + temporary: GCC 12 warns on that wrongly
  text += std::to_string(pct);
  text += '%';
  return text;
}

// A note replaces the whole line. Otherwise 512 bytes of a 2048-byte file reads "NAME 512/2048
// bytes", then the rate and the percentage of the whole run, not of this file.
std::string Describe(const TProgressView& v) {
  if (!v.Note.empty()) return v.Note;
  const std::string name = v.FileName.empty() ? "list" : v.FileName;
  std::string line = name + " " + std::to_string(v.Received);
  if (v.FileSize > 0) {
    line += '/';
    line += std::to_string(v.FileSize);
  }
  return line + " bytes " + v.Rate + Percent(v.RunDone, v.RunTotal);
}

// How a file's download ended, in one line: its size, or why it is not whole.
std::string Arrival(const TFileArrival& file) {
  std::string line = file.FileName + " " + std::to_string(file.Received) + " bytes";
  if (file.Whole) return line;
  // From 300 on the status explains the failure better than a byte count, so it takes its place,
  // with the address stripped of its secrets.
  if (file.Status >= 300)
    return file.FileName + ": HTTP " + std::to_string(file.Status) + " " +
           HideCredentials(file.URL, UrlSecrets(file.URL));
  return line + ", not whole";
}

}  // namespace

TConsolePresenter::TConsolePresenter(std::FILE* out, bool terminal, bool answerYes, TClock& clock)
    : out_(out),
      clock_(clock),
      terminal_(terminal),
      answerYes_(answerYes),
      drawnTick_(clock.Ticks()) {}

void TConsolePresenter::EndLine() {
  if (!lineOpen_) return;
  std::fputc('\n', out_);
  lineOpen_ = false;
}

void TConsolePresenter::Message(const std::string& text, const std::string& reason) {
  EndLine();
  std::fprintf(out_, "%s%s%s\n", text.c_str(), reason.empty() ? "" : ": ", reason.c_str());
  std::fflush(out_);
}

void TConsolePresenter::Error(const std::string& text) {
  EndLine();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void TConsolePresenter::Ended(TRunOutcome outcome, bool said, const std::string& reason) {
  if (outcome == TRunOutcome::Failed && !said && !reason.empty()) Message("升级失败", reason);
}

bool TConsolePresenter::Ask(const std::string& text, const std::string&,
                            const std::string& reason) {
  EndLine();
  if (!reason.empty()) std::fprintf(out_, "%s\n", reason.c_str());
  std::fprintf(out_, "%s %s\n", text.c_str(), answerYes_ ? "是" : "否");
  std::fflush(out_);
  return answerYes_;
}

void TConsolePresenter::Progress(const TProgressView& view, bool final) {
  if (!terminal_) {
    // Files have their line when they arrive; here only the states the run waits in.
    if (view.Note != lastNote_ && !view.Note.empty()) {
      std::fprintf(out_, "%s\n", view.Note.c_str());
      std::fflush(out_);
    }
    // Stored even when empty, so that the same note is printed again if the run returns to that
    // state later.
    lastNote_ = view.Note;
    return;
  }
  const uint32_t tick = clock_.Ticks();
  // The first line and the final one are drawn regardless of the interval. The unsigned difference
  // stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32.
  if (!final && lineOpen_ && tick - drawnTick_ < kConsoleProgressIntervalMs) return;
  drawnTick_ = tick;
  // Returns to the start of the line and clears it, so a shorter text leaves no remains of a
  // longer one.
  std::fprintf(out_, "\r\033[K%s", Describe(view).c_str());
  lineOpen_ = true;
  std::fflush(out_);
}

void TConsolePresenter::Arrived(const TFileArrival& file) {
  // On a terminal the progress line showed a whole file coming; only a failure stays on.
  if (terminal_ && file.Whole) return;
  EndLine();
  std::fprintf(out_, "%s\n", Arrival(file).c_str());
  std::fflush(out_);
}
