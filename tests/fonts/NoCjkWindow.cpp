// The window on a machine without any Chinese font: fontconfig is given a configuration that
// knows only the DejaVu fonts, before the application starts. The labels must still be drawn
// with real glyphs, from the embedded font.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QTextLayout>
#include <memory>

#include "core/GlobalFunction.h"
#include "core/RunPlace.h"
#include "platform/LinuxPlatform.h"
#include "support/TempDir.h"
#include "ui/qt/EmbeddedFont.h"
#include "ui/qt/Main.h"

namespace {

QStringList systemFamilies;  // the font database before the embedded font is registered

std::string Text(const QString& s) {
  return s.toStdString();
}

TEST(NoSystemCjkFont, TheMachineHasNoChineseFont) {
  ASSERT_FALSE(systemFamilies.isEmpty());
  EXPECT_TRUE(systemFamilies.contains(QStringLiteral("DejaVu Sans")));
  for (const QString& family : systemFamilies) {
    EXPECT_FALSE(QRawFont::fromFont(QFont(family)).supportsCharacter(U'升')) << Text(family);
  }
}

class NoSystemCjkWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TfrmMain>(LinuxPlatform(), RunPlaceInDir(app.path()));
    form->show();
    QApplication::processEvents();
  }
  test_support::TempDir app;
  std::unique_ptr<TfrmMain> form;
};

// The glyphs `text` is drawn with in `font`, by the same layout the widgets use.
QList<QGlyphRun> GlyphRuns(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  return layout.glyphRuns();
}

// The widgets whose text holds Chinese, with that text.
std::vector<std::pair<QWidget*, QString>> ChineseTexts(QWidget& window) {
  std::vector<std::pair<QWidget*, QString>> out;
  auto add = [&out](QWidget* w, const QString& text) {
    for (QChar c : text) {
      if (c.unicode() > 0x7F) return out.emplace_back(w, text), void();
    }
  };
  for (QLabel* label : window.findChildren<QLabel*>()) add(label, label->text());
  for (QPushButton* b : window.findChildren<QPushButton*>()) add(b, b->text());
  for (QGroupBox* box : window.findChildren<QGroupBox*>()) add(box, box->title());
  return out;
}

TEST_F(NoSystemCjkWindow, DrawsEveryChineseTextWithRealGlyphs) {
  ASSERT_FALSE(EmbeddedFontFamily().isEmpty());
  const auto texts = ChineseTexts(*form);
  ASSERT_GE(texts.size(), 10u);  // 6 labels, 2 buttons, 2 group boxes
  for (const auto& [widget, text] : texts) {
    SCOPED_TRACE(Text(widget->objectName()) + ": " + Text(text));
    int glyphs = 0;
    QStringList families;
    for (const QGlyphRun& run : GlyphRuns(text, widget->font())) {
      const QRawFont font = run.rawFont();
      ASSERT_TRUE(font.isValid());
      families.append(font.familyName());
      for (quint32 index : run.glyphIndexes()) {
        EXPECT_NE(index, 0u) << "a missing glyph in " << Text(font.familyName());
        ++glyphs;
      }
    }
    EXPECT_EQ(glyphs, text.size());
    EXPECT_TRUE(families.contains(EmbeddedFontFamily())) << Text(families.join(", "));
  }
}

TEST_F(NoSystemCjkWindow, PaintsInkWhereEachLabelIs) {
  const QImage shot = form->grab().toImage();
  for (QLabel* label : form->findChildren<QLabel*>()) {
    if (label->text().isEmpty() || label->text().toLatin1() == label->text().toUtf8()) continue;
    SCOPED_TRACE(Text(label->objectName()));
    const QRect area(label->mapTo(form.get(), QPoint(0, 0)), label->size());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) ink += qGray(shot.pixel(x, y)) < 128;
    }
    // Each Chinese character at 12 px leaves well over ten dark pixels.
    EXPECT_GE(ink, 10 * int(label->text().size())) << ink;
  }
}

// A fontconfig setup that knows the DejaVu fonts only, with its cache in `dir`.
std::string DejaVuOnlyFontsConf(const std::string& dir) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n  <cachedir>" +
         dir + "cache</cachedir>\n</fontconfig>\n";
}

}  // namespace

int main(int argc, char** argv) {
  test_support::TempDir fonts;
  test_support::WriteFile(fonts / "fonts.conf", DejaVuOnlyFontsConf(fonts.path()));
  qputenv("FONTCONFIG_FILE", QByteArray::fromStdString(fonts / "fonts.conf"));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  systemFamilies = QFontDatabase::families();
  return RUN_ALL_TESTS();
}
