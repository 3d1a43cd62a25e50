#pragma once
// The Chinese font built into the program, so that its texts render on a machine without one.
// It comes after "宋体" wherever a font is chosen, so a real SimSun still wins.
#include <QString>
#include <QStringList>

// The resource that holds the font.
extern const char* const EmbeddedFontResource;

// The embedded font's family, registered with the font database on the first call (which
// needs the application object); empty when it could not be registered.
const QString& EmbeddedFontFamily();

// The families every text of the program is drawn in, in order of preference.
QStringList ShownFontFamilies();

// Makes the application font (message boxes and every window) use ShownFontFamilies().
void UseEmbeddedFont();
