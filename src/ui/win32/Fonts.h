#pragma once
// The window's font: "宋体" where the system has it, else the Chinese subset built into the
// program, added for this process only under a family name no system font has.
#include <cstddef>
#include <string>

#include "ui/win32/GdiObjects.h"

// The family of the embedded font.
extern const wchar_t* const kEmbeddedFontFamily;

class TWindowFonts {
 public:
  // Adds the embedded font when the system has no "宋体". Throws TWin32Error, with
  // the system's reason, when neither can be had.
  TWindowFonts();

  const std::wstring& Family() const { return family_; }
  // A font of the family whose characters are `height` pixels high.
  TFont Make(int height, bool titleStyle) const;
  // The system's message font at that height, for text the family cannot draw: Windows links
  // it to fonts for every script it has.
  static TFont MakeFallback(int height, UINT dpi);

 private:
  TMemoryFont embedded_;
  std::wstring family_;
};

// True when the system (or this process) has a font family of this name.
bool FontFamilyInstalled(const wchar_t* family);
// True when `font` has a glyph for every character of `text`.
bool FontCovers(HFONT font, const std::wstring& text);
// How many characters of `text` `font` has no glyph for; 0 when the system cannot tell.
std::size_t MissingGlyphCount(HFONT font, const std::wstring& text);
