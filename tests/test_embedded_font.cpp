// The embedded font holds every character the program can show, and every text is drawn in
// "宋体" first and in the embedded font after it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRawFont>
#include <iterator>
#include <vector>

#include "support/ShownTexts.h"
#include "support/WindowFixture.h"
#include "ui/qt/EmbeddedFont.h"

using test_support::Text;
using test_support::WindowTest;

namespace {

QRawFont EmbeddedRawFont() {
  QFile file(QString::fromLatin1(EmbeddedFontResource));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QRawFont(file.readAll(), 12);
}

// The characters of `text` that `font` has no glyph for.
std::string Missing(const QRawFont& font, const QString& text) {
  QString missing;
  for (char32_t c : text.toUcs4()) {
    if (!font.supportsCharacter(c)) missing += QString::fromUcs4(&c, 1);
  }
  return Text(missing);
}

// The window's title and the texts of its labels, buttons and group boxes.
std::vector<QString> WindowTexts(const QWidget& window) {
  std::vector<QString> texts{window.windowTitle()};
  for (const QLabel* label : window.findChildren<QLabel*>()) texts.push_back(label->text());
  for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
    texts.push_back(b->text());
  }
  for (const QGroupBox* box : window.findChildren<QGroupBox*>()) texts.push_back(box->title());
  return texts;
}

// Whether a text occurs in one of the program's sources.
bool InProgramSources(const QString& text) {
  QDirIterator it(QStringLiteral(UPDATER_SOURCE_DIR "/src"), {"*.h", "*.cpp"}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text)) {
      return true;
    }
  }
  return false;
}

TEST(EmbeddedFont, IsASubsetWithAllOfAscii) {
  const QRawFont font = EmbeddedRawFont();
  ASSERT_TRUE(font.isValid());
  EXPECT_EQ(Text(font.familyName()), "Updater Sans CJK");
  EXPECT_EQ(EmbeddedFontFamily(), font.familyName());
  QString ascii;
  for (char c = 0x20; c < 0x7F; ++c) ascii += QLatin1Char(c);
  EXPECT_TRUE(Missing(font, ascii).empty()) << Missing(font, ascii);
  // Characters the program never shows are left out.
  EXPECT_EQ(Missing(font, QStringLiteral("龙猫")), "龙猫");
}

TEST_F(WindowTest, EmbeddedFontHoldsEveryTextOfTheWindow) {
  const QRawFont font = EmbeddedRawFont();
  ASSERT_TRUE(font.isValid());
  const std::vector<QString> texts = WindowTexts(*form);
  ASSERT_GE(texts.size(), 16u);  // the title, 11 labels, 2 buttons and 2 group boxes
  for (const QString& text : texts) {
    EXPECT_TRUE(Missing(font, text).empty()) << Text(text) << " lacks " << Missing(font, text);
  }
}

TEST_F(WindowTest, DrawsInSongTiThenTheEmbeddedFont) {
  const QStringList expected{QStringLiteral("宋体"), EmbeddedFontFamily()};
  ASSERT_FALSE(EmbeddedFontFamily().isEmpty());
  EXPECT_EQ(form->font().families(), expected);
  for (const QWidget* w : form->findChildren<QWidget*>()) {
    EXPECT_EQ(w->font().families(), expected) << Text(w->objectName());
  }
  // Message boxes take the application font.
  const QFont saved = QApplication::font();
  UseEmbeddedFont();
  EXPECT_EQ(QApplication::font().families(), expected);
  QApplication::setFont(saved);
}

class ShownMessage : public ::testing::TestWithParam<size_t> {};

// A message another change has not brought into the program yet is skipped; once it is in
// the sources, its characters must be in the font.
TEST_P(ShownMessage, HasEveryCharacterInTheEmbeddedFont) {
  const char* const message = test_support::kShownMessages[GetParam()];
  const QString text = QString::fromUtf8(message);
  if (!InProgramSources(text)) GTEST_SKIP() << message << " is not in the program";
  const std::string missing = Missing(EmbeddedRawFont(), text);
  EXPECT_TRUE(missing.empty()) << message << " lacks " << missing;
}

INSTANTIATE_TEST_SUITE_P(Messages, ShownMessage,
                         ::testing::Range(size_t{0}, std::size(test_support::kShownMessages)));

}  // namespace
