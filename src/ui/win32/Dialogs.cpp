// Message boxes in Chinese: the buttons follow the language given, not the system's.
#include "ui/win32/Dialogs.h"

#include "core/ApplicationTitle.h"
#include "ui/win32/BoxFont.h"
#include "ui/win32/ShownText.h"

namespace {

constexpr WORD kChinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

int Box(HWND owner, const std::string& text, const std::string& caption, UINT style, HFONT font) {
  // Has to be a named local: its hook must be in place while MessageBoxExW runs, and that call
  // returns only once the box is dismissed. The destructor then removes the hook.
  const TBoxFont drawnIn(font);
  return MessageBoxExW(owner, ShownText(text).c_str(), ShownText(caption).c_str(), style, kChinese);
}

}  // namespace

void ShowMessage(HWND owner, const std::string& text, HFONT font) {
  Box(owner, text, ApplicationTitle, MB_OK, font);
}

bool AskYesNo(HWND owner, const std::string& text, const std::string& caption, HFONT font) {
  // Anything but IDYES counts as no, including the 0 that MessageBoxExW returns when it cannot
  // show the box.
  return Box(owner, text, caption, MB_YESNO | MB_DEFBUTTON1, font) == IDYES;
}

void ShowError(HWND owner, const std::string& text, HFONT font) {
  Box(owner, text, ApplicationTitle, MB_OK | MB_ICONSTOP, font);
}
