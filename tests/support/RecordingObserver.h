#pragma once
// An observer of a run that records what the run said, asked and showed, and answers its
// questions as told: the peer of the window and the console in the engine's tests.
#include <functional>
#include <string>
#include <vector>

#include "engine/RunObserver.h"
#include "support/TestTrace.h"

namespace test_support {

enum class TObservedKind { Message, YesNo, Error };

struct TObserved {
  TObservedKind Kind = TObservedKind::Message;
  std::string Caption;  // a question's
  std::string Text;
  std::string Reason;  // what failed, as the run gave it with a message or a question
};

class TRecordingObserver : public TRunObserver {
 public:
  std::vector<TObserved> said;       // messages, questions and errors, in order
  std::vector<TProgressView> views;  // every progress report
  std::vector<TRunOutcome> ended;    // every end, in order
  std::string endReason;             // why the last run failed, as its end gave it
  std::string address;               // the list's address, once the run has read it
  bool answerYes = true;
  std::function<bool()> answer;                  // when set, answers instead of answerYes
  std::function<void(const TObserved&)> onSaid;  // runs before a question is answered

  void Started() override {
    ++starts;
    Trace("run: started");
  }
  void ListAddress(const std::string& a) override { address = a; }
  void Message(const std::string& text, const std::string& reason) override {
    Record({TObservedKind::Message, {}, text, reason});
  }
  bool Ask(const std::string& text, const std::string& caption,
           const std::string& reason) override {
    Record({TObservedKind::YesNo, caption, text, reason});
    return answer ? answer() : answerYes;
  }
  void Progress(const TProgressView& view, bool) override {
    if (views.empty() || views.back().FileName != view.FileName || views.back().Note != view.Note)
      Trace("run: at " + (view.FileName.empty() ? std::string("the list") : view.FileName) +
            (view.Note.empty() ? "" : ", " + view.Note));
    views.push_back(view);
  }
  void Error(const std::string& text) override { Record({TObservedKind::Error, {}, text, {}}); }
  void Ended(TRunOutcome outcome, bool, const std::string& reason) override {
    Trace(std::string("run: ended ") + OutcomeName(outcome) +
          (reason.empty() ? "" : ": " + reason));
    ended.push_back(outcome);
    endReason = reason;
  }

  // The file name a label would show now: the last one a report named.
  std::string LastFileName() const {
    for (auto v = views.rbegin(); v != views.rend(); ++v)
      if (!v->FileName.empty()) return v->FileName;
    return {};
  }

  int starts = 0;

 private:
  void Record(const TObserved& what) {
    static const char* const kKinds[] = {"says", "asks", "fails"};
    Trace(std::string("run: ") + kKinds[static_cast<int>(what.Kind)] + " " + what.Text);
    said.push_back(what);
    if (onSaid) onSaid(what);
  }
};

}  // namespace test_support
