#pragma once
// Texts are byte strings in the system's code page; they become Qt strings only at a widget.
#include <QString>
#include <string>

inline QString ToQString(const std::string& s) {
  return QString::fromLocal8Bit(s.data(), qsizetype(s.size()));
}
