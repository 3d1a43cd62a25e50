// The window as the user sees it before any run: its controls, texts, geometry and frame.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "support/WindowFixture.h"

using test_support::Text;
using test_support::WindowTest;

namespace {

// Checks the idle window against fixed values: a table of controls with parent, place and text,
// then the frame, font, bars and focus, and last that closing needs no question. The fixture
// supplies the window as form, and controls are looked up by object name, so renaming one in the
// window breaks its row here. No test starts a run, so the values are those the window opens with.
struct ControlCase {
  const char* name;
  const char* parent;
  int left, top, width, height;  // width/height -1: a label that sizes itself to its text
  const char* text;
};

TEST_F(WindowTest, HoldsEveryControlWithItsTextAndPlace) {
  const ControlCase cases[] = {
      {"Image1", "frmMain", 8, 9, 137, 280, nullptr},
      {"Label1", "frmMain", 160, 9, -1, -1, "文档下载中......"},
      {"GroupBox3", "frmMain", 160, 35, 393, 153, "当前的文件"},
      {"Label2", "GroupBox3", 8, 20, -1, -1, "文档下载源:"},
      {"lbFileAddress", "GroupBox3", 8, 41, -1, -1, "..."},
      {"Label4", "GroupBox3", 8, 63, -1, -1, "文档大小:"},
      {"lbFileSize", "GroupBox3", 72, 62, -1, -1, "0"},
      {"Label5", "GroupBox3", 8, 84, -1, -1, "传输速率:"},
      {"lbTransfersRate", "GroupBox3", 72, 84, -1, -1, "0KB/S"},
      {"Label6", "GroupBox3", 8, 106, -1, -1, "估计剩余时间:"},
      {"pgbMinor", "GroupBox3", 8, 128, 377, 16, nullptr},
      {"GroupBox4", "frmMain", 160, 203, 393, 89, "全部的文件"},
      {"Label7", "GroupBox4", 8, 24, -1, -1, "当前正在下载:"},
      {"lbCurrentDownloadFileName", "GroupBox4", 96, 24, -1, -1, "..."},
      {"pgbMajor", "GroupBox4", 8, 57, 377, 16, nullptr},
      {"Panel1", "frmMain", 8, 310, 545, 3, nullptr},
      {"btnUpdate", "frmMain", 328, 320, 97, 41, "升级"},
      {"btnClose", "frmMain", 448, 320, 97, 41, "关闭"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // findChild searches the whole tree below the form, so a control inside a group box is found
    // as well; that is why the parent is checked separately.
    auto* w = form->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Text(w->parentWidget()->objectName()), c.parent);
    // x() and y() count from the parent's corner: lbFileSize at 72, 62 is measured inside
    // GroupBox3, not in the window.
    EXPECT_EQ(w->x(), c.left);
    EXPECT_EQ(w->y(), c.top);
    if (c.width >= 0) {
      EXPECT_EQ(w->size(), QSize(c.width, c.height));
    }
    // The image, the bars and Panel1 have no text in the table, and a null pointer must not reach
    // the string comparisons below.
    if (!c.text) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(Text(label->text()), c.text);
      // A label must be wide and tall enough for its text in the window's font.
      EXPECT_GE(w->width(), label->fontMetrics().horizontalAdvance(label->text()));
      // Two pixels less than the font's full line height are accepted.
      EXPECT_GE(w->height(), label->fontMetrics().height() - 2);
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      EXPECT_EQ(Text(box->title()), c.text);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(Text(button->text()), c.text);
      EXPECT_FALSE(button->icon().isNull());
    }
  }
}

TEST_F(WindowTest, IsAFixedDialogWithPlainBars) {
  EXPECT_EQ(Text(form->windowTitle()), "自动升级");
  EXPECT_EQ(form->size(), QSize(566, 369));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags & Qt::Dialog);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_EQ(form->font().pixelSize(), 12);
  for (QProgressBar* bar : {form->pgbMinor, form->pgbMajor}) {
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(bar->isTextVisible());
  }
  // With the focus here, the keyboard acts on the update button first.
  EXPECT_EQ(form->focusWidget(), form->btnUpdate);
  EXPECT_FALSE(form->Run().Downloading);
  EXPECT_TRUE(form->Run().FileList.empty());
}

TEST_F(WindowTest, CloseButtonWhenIdleClosesAtOnce) {
  ASSERT_TRUE(form->isVisible());
  // click() runs the button's handler before it returns, so the window's state can be read on the
  // next line.
  form->btnClose->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(dialogs.empty());
}

}  // namespace
