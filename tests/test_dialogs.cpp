// The real message boxes: captions, texts, icons and Chinese buttons, answered by finding
// the active modal box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <set>
#include <string>

#include "platform/qt/Dialogs.h"
#include "support/ShownTexts.h"

namespace {

using test_support::kSuccess;
using test_support::Question;

// What one box looked like, copied out while it was open, because its widgets may be gone once it
// is answered. The buttons are a set, so their order on the platform does not matter.
struct Seen {
  std::string title, text, defaultButton;
  std::set<std::string> buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* parent = nullptr;
};

// Watches for the next modal box, reads it, and presses the button with `press` as its text.
class BoxAnswerer {
 public:
  // The timer is a member, so the captured `this` cannot outlive the object. It repeats every 10
  // ms until a box is found.
  explicit BoxAnswerer(QString press) : press_(std::move(press)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }
  Seen seen;

 private:
  // Runs from the event loop of the modal box itself, while the call that opened the box is still
  // waiting for an answer.
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // Stopped before the answer, so one answerer reads and answers a single box.
    timer_.stop();
    seen.title = box->windowTitle().toStdString();
    seen.text = box->text().toStdString();
    seen.icon = box->icon();
    seen.parent = box->parentWidget();
    if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text().toStdString();
    QAbstractButton* target = nullptr;
    for (QAbstractButton* b : box->buttons()) {
      seen.buttons.insert(b->text().toStdString());
      if (b->text() == press_) target = b;
    }
    // Without a matching button the box is still closed. Otherwise the call that opened it would
    // wait forever, and the test would hang instead of failing on its expectations.
    if (target) {
      target->click();
    } else {
      box->done(0);
    }
  }
  QString press_;
  QTimer timer_;
};

enum class Box { Message, Exception, Question };

const std::string kError = "cannot create \"/x/list.ini\": Permission denied";

// Shows `box` as the program does; true when it was answered Yes.
bool Show(Box box, QWidget* owner) {
  switch (box) {
    case Box::Message:
      ShowMessage(owner, kSuccess);
      return false;
    case Box::Exception:
      ShowException(owner, kError);
      return false;
    case Box::Question:
      return AskYesNo(owner, Question("a.dll"), "错误");
  }
  return false;
}

TEST(Dialogs, ShowTheirCaptionTextIconAndChineseButtons) {
  const struct {
    Box box;
    const char* press;
    bool yes;
    const char* title;
    std::string text;
    QMessageBox::Icon icon;
    std::set<std::string> buttons;
  } cases[] = {
      {Box::Message, "确定", false, "自动升级", kSuccess, QMessageBox::NoIcon, {"确定"}},
      {Box::Exception, "确定", false, "自动升级", kError, QMessageBox::Critical, {"确定"}},
      {Box::Question, "是", true, "错误", Question("a.dll"), QMessageBox::NoIcon, {"是", "否"}},
      {Box::Question, "否", false, "错误", Question("a.dll"), QMessageBox::NoIcon, {"是", "否"}},
  };
  SetDialogFunction(nullptr);
  QWidget owner;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " answered " + c.press);
    // Must exist before Show, which does not return until this timer has answered the box. For
    // "否", Poll collects both buttons and clicks that one, so Show gives false.
    BoxAnswerer answer(c.press);
    EXPECT_EQ(Show(c.box, &owner), c.yes);
    EXPECT_EQ(answer.seen.title, c.title);
    EXPECT_EQ(answer.seen.text, c.text);
    EXPECT_EQ(answer.seen.icon, c.icon);
    EXPECT_EQ(answer.seen.buttons, c.buttons);
    EXPECT_EQ(answer.seen.parent, &owner);  // every box sits on its owner
    if (c.box == Box::Question) {           // a question defaults to going on
      EXPECT_EQ(answer.seen.defaultButton, "是");
    }
  }
}

}  // namespace
