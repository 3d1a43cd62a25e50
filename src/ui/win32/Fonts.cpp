// Choosing the window's font family, and adding the embedded one when it is needed.
#include "ui/win32/Fonts.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/win32/system/SystemError.h"
#include "resources/windows/ResourceIds.h"

// Make asks GDI for the font by this name, so it has to match the family name stored in the
// embedded font.
const wchar_t* const kEmbeddedFontFamily = L"Updater Sans CJK";

namespace {

constexpr const wchar_t* kPreferredFamily = L"宋体";

int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Zero ends the enumeration: one hit is enough.
  return 0;
}

// A failed step hands null on to the next, so one check covers finding, loading and locking. The
// bytes belong to the module and are not freed here; the returned owner removes the font from the
// process.
TMemoryFont AddEmbeddedFont() {
  const HMODULE module = GetModuleHandleW(nullptr);
  const HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(IDR_EMBEDDED_FONT), RT_RCDATA);
  const HGLOBAL data = info ? LoadResource(module, info) : nullptr;
  void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) ThrowLastError("the embedded font is not in the program's resources");
  DWORD added = 0;
  TMemoryFont font(AddFontMemResourceEx(bytes, SizeofResource(module, info), nullptr, &added));
  if (!font || added == 0) ThrowLastError("cannot add the embedded font");
  return font;
}

}  // namespace

bool FontFamilyInstalled(const wchar_t* family) {
  LOGFONTW wanted{};
  // Together with a face name, this charset enumerates the family in whatever character sets it
  // has.
  wanted.lfCharSet = DEFAULT_CHARSET;
  // Copies at most 31 characters; the zeroed structure supplies the terminator.
  wcsncpy(wanted.lfFaceName, family, LF_FACESIZE - 1);
  bool found = false;
  const TWindowDc screen(nullptr);
  EnumFontFamiliesExW(screen.Get(), &wanted, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

TWindowFonts::TWindowFonts() {
  if (FontFamilyInstalled(kPreferredFamily)) {
    family_ = kPreferredFamily;
    return;
  }
  // Held as a member because the family can be used only while the font stays added. It remains
  // empty when the system's own family is chosen.
  embedded_ = AddEmbeddedFont();
  family_ = kEmbeddedFontFamily;
}

TFont TWindowFonts::Make(int height, bool titleStyle) const {
  LOGFONTW font{};
  font.lfHeight = -height;  // negative: the characters' height, not the cell's
  font.lfWeight = titleStyle ? FW_BOLD : FW_NORMAL;
  font.lfItalic = titleStyle ? TRUE : FALSE;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  wcsncpy(font.lfFaceName, family_.c_str(), LF_FACESIZE - 1);
  return TFont(CreateFontIndirectW(&font));
}

// Gives an empty owner when the metrics cannot be read, so callers must check before using it.
// Otherwise only height and quality differ from the message font.
TFont TWindowFonts::MakeFallback(int height, UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
    return TFont(nullptr);
  LOGFONTW font = metrics.lfMessageFont;
  font.lfHeight = -height;
  font.lfQuality = CLEARTYPE_QUALITY;
  return TFont(CreateFontIndirectW(&font));
}

bool FontCovers(HFONT font, const std::wstring& text) {
  // A failed glyph query also counts as 0 missing, so the font is then taken to cover the text.
  return MissingGlyphCount(font, text) == 0;
}

std::size_t MissingGlyphCount(HFONT font, const std::wstring& text) {
  if (text.empty()) return 0;
  const TWindowDc screen(nullptr);
  const TSelected selected(screen.Get(), font);
  std::vector<WORD> glyphs(text.size());
  if (GetGlyphIndicesW(screen.Get(), text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                       GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
    return 0;  // nothing better is known
  // The flag above marks a missing glyph as 0xFFFF: three characters giving 12, 0xFFFF and 40
  // count as 1.
  return static_cast<std::size_t>(std::count(glyphs.begin(), glyphs.end(), WORD{0xFFFF}));
}
