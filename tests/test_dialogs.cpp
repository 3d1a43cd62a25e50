// The real message boxes: captions, texts, icons and Chinese buttons, answered by finding
// the active modal box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "platform/Dialogs.h"

namespace {

struct Seen {
  std::string title, text, buttons, defaultButton;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* parent = nullptr;
};

// Watches for the next modal box, reads it, and presses the button with `press` as its text.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(QString press) : press_(std::move(press)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }
  Seen seen;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    timer_.stop();
    seen.title = box->windowTitle().toStdString();
    seen.text = box->text().toStdString();
    seen.icon = box->icon();
    seen.parent = box->parentWidget();
    if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text().toStdString();
    QAbstractButton* target = nullptr;
    for (QAbstractButton* b : box->buttons()) {
      seen.buttons += (seen.buttons.empty() ? "" : "|") + b->text().toStdString();
      if (b->text() == press_) target = b;
    }
    if (target) {
      target->click();
    } else {
      box->done(0);
    }
  }
  QString press_;
  QTimer timer_;
};

TEST(Dialogs, ShowTheirCaptionTextIconAndChineseButtons) {
  SetDialogFunction(nullptr);
  QWidget owner;
  {
    BoxAnswerer answer("确定");
    ShowMessage("升级成功");
    EXPECT_EQ(answer.seen.title, "自动升级");
    EXPECT_EQ(answer.seen.text, "升级成功");
    EXPECT_EQ(answer.seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(answer.seen.buttons, "确定");
  }
  {
    BoxAnswerer answer("确定");
    ShowException("cannot create \"/x/list.ini\": Permission denied");
    EXPECT_EQ(answer.seen.title, "自动升级");
    EXPECT_EQ(answer.seen.text, "cannot create \"/x/list.ini\": Permission denied");
    EXPECT_EQ(answer.seen.icon, QMessageBox::Critical);
    EXPECT_EQ(answer.seen.buttons, "确定");
  }
  {
    BoxAnswerer answer("是");
    EXPECT_TRUE(AskYesNo(&owner, "a.dll升级失败,是否继续？", "错误"));
    EXPECT_EQ(answer.seen.title, "错误");
    EXPECT_EQ(answer.seen.text, "a.dll升级失败,是否继续？");
    EXPECT_EQ(answer.seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(answer.seen.defaultButton, "是");
    EXPECT_EQ(answer.seen.parent, &owner);
    EXPECT_NE(answer.seen.buttons.find("否"), std::string::npos) << answer.seen.buttons;
  }
  {
    BoxAnswerer answer("否");
    EXPECT_FALSE(AskYesNo(&owner, "a.dll升级失败,是否继续？", "错误"));
    EXPECT_FALSE(answer.seen.buttons.empty());
  }
}

}  // namespace
