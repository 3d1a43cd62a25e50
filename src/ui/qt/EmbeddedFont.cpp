/*
 * Registers the built-in font once and puts its family second in the application font's list.
 */
#include "ui/qt/EmbeddedFont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QtGlobal>

#include "ui/qt/Resources.h"

const char* const EmbeddedFontResource = ":/fonts/NotoSansCJKsc-subset.otf";

const QString& EmbeddedFontFamily() {
  // Runs on the first call only, so a failed registration is also kept and not tried again.
  static const QString family = [] {
    InitWindowResources();
    const QString resource = QString::fromLatin1(EmbeddedFontResource);
    const QStringList families =
        QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(resource));
    if (families.isEmpty()) qWarning("cannot register the font %s", EmbeddedFontResource);
    // Gives an empty string for an empty list.
    return families.value(0);
  }();
  return family;
}

QStringList ShownFontFamilies() {
  QStringList families{QStringLiteral("宋体")};
  if (!EmbeddedFontFamily().isEmpty()) families.append(EmbeddedFontFamily());
  return families;
}

void UseEmbeddedFont() {
  // Starts from the current font so that its size and weight stay.
  QFont font = QApplication::font();
  font.setFamilies(ShownFontFamilies());
  QApplication::setFont(font);
}
