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

// Reads the next modal box once it is up, then presses the button with `press` as text.
void AnswerNextBox(Seen& seen, const QString& press) {
  auto attempt = std::make_shared<std::function<void(int)>>();
  *attempt = [&seen, press, attempt](int triesLeft) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      if (triesLeft > 0)
        QTimer::singleShot(10, [attempt, triesLeft] { (*attempt)(triesLeft - 1); });
      return;
    }
    seen.title = box->windowTitle().toStdString();
    seen.text = box->text().toStdString();
    seen.icon = box->icon();
    seen.parent = box->parentWidget();
    if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text().toStdString();
    QAbstractButton* target = nullptr;
    for (QAbstractButton* b : box->buttons()) {
      seen.buttons += (seen.buttons.empty() ? "" : "|") + b->text().toStdString();
      if (b->text() == press) target = b;
    }
    if (target)
      target->click();
    else
      box->done(0);
  };
  QTimer::singleShot(0, [attempt] { (*attempt)(300); });  // gives up after about 3 s
}

TEST(Dialogs, ShowTheirCaptionTextIconAndChineseButtons) {
  SetDialogFunction(nullptr);
  QWidget owner;
  Seen message, error, yes, no;

  AnswerNextBox(message, "确定");
  ShowMessage("升级成功");
  EXPECT_EQ(message.title, "自动升级");
  EXPECT_EQ(message.text, "升级成功");
  EXPECT_EQ(message.icon, QMessageBox::NoIcon);
  EXPECT_EQ(message.buttons, "确定");

  AnswerNextBox(error, "确定");
  ShowException("cannot create \"/x/list.ini\": Permission denied");
  EXPECT_EQ(error.title, "自动升级");
  EXPECT_EQ(error.text, "cannot create \"/x/list.ini\": Permission denied");
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.buttons, "确定");

  AnswerNextBox(yes, "是");
  EXPECT_TRUE(AskYesNo(&owner, "a.dll升级失败,是否继续？", "错误"));
  EXPECT_EQ(yes.title, "错误");
  EXPECT_EQ(yes.text, "a.dll升级失败,是否继续？");
  EXPECT_EQ(yes.icon, QMessageBox::NoIcon);
  EXPECT_EQ(yes.defaultButton, "是");
  EXPECT_EQ(yes.parent, &owner);

  AnswerNextBox(no, "否");
  EXPECT_FALSE(AskYesNo(&owner, "a.dll升级失败,是否继续？", "错误"));
  EXPECT_EQ(
      no.buttons.find("是") != std::string::npos && no.buttons.find("否") != std::string::npos,
      true)
      << no.buttons;
}

}  // namespace
