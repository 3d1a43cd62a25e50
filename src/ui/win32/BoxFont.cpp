/*
 * Changes the font inside a message box that the system itself creates. A TBoxFont sets a CBT hook
 * on its thread and leaves itself in a thread-local pointer; when a dialog is activated, the hook
 * passes it to Activated, which changes the font of controls that gain glyphs by it and then
 * enlarges the box around its text. The object must live until the box has been activated, and be
 * destroyed on the thread that made it, because both hook and pointer belong to that thread.
 */
#include "ui/win32/BoxFont.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/win32/Fonts.h"
#include "ui/win32/GdiObjects.h"

namespace {

// The one waiting for a box on this thread.
thread_local TBoxFont* tPending = nullptr;

std::wstring TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One place more than the length, for the terminator GetWindowTextW writes; the resize below
  // drops it again.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

bool ClassIs(HWND window, const wchar_t* name) {
  wchar_t found[32] = {};
  GetClassNameW(window, found, 32);
  return lstrcmpiW(found, name) == 0;
}

bool IsTextControl(HWND child) {
  if (ClassIs(child, L"Button")) return true;
  // A box's icon is a Static control too, told apart only by its type bits; it has no text to
  // draw.
  return ClassIs(child, L"Static") &&
         (GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON;
}

// The size `text` takes in `font`, lines as the box breaks them.
SIZE TextSize(HWND control, HFONT font, const std::wstring& text) {
  const TWindowDc dc(control);
  const TSelected selected(dc.Get(), font);
  RECT area{0, 0, 0, 0};
  // DT_CALCRECT only sizes the rectangle and draws nothing; DT_NOPREFIX has an ampersand measured
  // as a character.
  DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &area,
            DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
  return {area.right - area.left, area.bottom - area.top};
}

RECT PlaceIn(HWND box, HWND child) {
  RECT place{};
  GetWindowRect(child, &place);
  // A null source window means screen coordinates; the RECT is converted as its two corner points.
  MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// The text control grows to hold its text; the box with it, its buttons moved along.
void Fit(HWND box, HWND text, HFONT font) {
  const RECT place = PlaceIn(box, text);
  const SIZE need = TextSize(text, font, TextOf(text));
  // Growth only, never shrinking. A control of 200 by 16 whose text needs 260 by 20 gives dx 60
  // and dy 4: the buttons move 30 right and 4 down, and the box becomes 60 wider and 4 taller,
  // starting 30 further left and 2 higher so that its centre stays put.
  const int dx = std::max(0L, need.cx - (place.right - place.left));
  const int dy = std::max(0L, need.cy - (place.bottom - place.top));
  if (dx == 0 && dy == 0) return;
  SetWindowPos(text, nullptr, 0, 0, place.right - place.left + dx, place.bottom - place.top + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!ClassIs(child, L"Button")) continue;
    const RECT at = PlaceIn(box, child);
    SetWindowPos(child, nullptr, at.left + dx / 2, at.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT frame{};
  GetWindowRect(box, &frame);
  SetWindowPos(box, nullptr, frame.left - dx / 2, frame.top - dy / 2, frame.right - frame.left + dx,
               frame.bottom - frame.top + dy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Refont(HWND box, HFONT font) {
  std::vector<HWND> texts;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsTextControl(child)) continue;
    const std::wstring text = TextOf(child);
    const auto own = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
    // The given font must be strictly better: 0 missing against 10 replaces the control's font, 0
    // against 0 keeps it. An empty text counts 0 both ways and is left alone.
    if (MissingGlyphCount(font, text) >= MissingGlyphCount(own, text)) continue;
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (ClassIs(child, L"Static")) texts.push_back(child);
  }
  for (const HWND text : texts) Fit(box, text, font);
}

// The box is filled in by the time it is first activated, and not yet shown.
LRESULT CALLBACK OnBox(int code, WPARAM wParam, LPARAM lParam) {
  const auto window = reinterpret_cast<HWND>(wParam);
  // #32770 is the system's dialog class, so other windows activated meanwhile do not use up the
  // waiting font.
  if (code == HCBT_ACTIVATE && tPending && ClassIs(window, L"#32770")) tPending->Activated(window);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

TBoxFont::TBoxFont(HFONT font) {
  if (!font || tPending) return;  // a box within a box keeps the system's font
  font_ = font;
  hook_ = SetWindowsHookExW(WH_CBT, OnBox, nullptr, GetCurrentThreadId());
  if (hook_) tPending = this;
}

TBoxFont::~TBoxFont() {
  // An object that set no hook must not clear tPending, which may belong to an outer box's object.
  if (!hook_) return;
  UnhookWindowsHookEx(hook_);
  tPending = nullptr;
}

void TBoxFont::Activated(HWND box) {
  // A box is activated again whenever the user returns to it; only the first time counts.
  if (done_) return;
  done_ = true;
  Refont(box, font_);
}
