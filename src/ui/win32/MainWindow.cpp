// The window on Win32: its controls, layout for the DPI, and its part in a run.
#include "ui/win32/MainWindow.h"

#include <commctrl.h>

#include <utility>

#include "core/ApplicationTitle.h"
#include "platform/win32/system/SystemError.h"
#include "platform/win32/system/Utf16.h"
#include "resources/windows/ResourceIds.h"
#include "ui/win32/Dialogs.h"
#include "ui/win32/ShownText.h"

const wchar_t* const kMainWindowClass = L"UpdaterMainWindow";

namespace {

// No WS_CLIPCHILDREN: a group box paints only its frame, and the window its inside.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
// A dialog's frame, which also keeps the icon out of the title bar.
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
// Posted to start a run once the message loop runs.
constexpr UINT kStartRun = WM_APP + 1;
// In pixels at 96 DPI, scaled where it is used.
constexpr int kButtonPictureMargin = 4;

// What distinguishes one kind of control when it is created; CreateControls adds the child and
// visible bits itself.
struct TControlClass {
  const wchar_t* name;
  DWORD style;
};

TControlClass ClassOf(const TFormControl& control) {
  switch (control.Kind) {
    case TControlKind::Picture:
      return {WC_STATICW, SS_BITMAP};
    case TControlKind::Title:
    case TControlKind::Label:
      // SS_NOPREFIX shows an ampersand in a file name or address as it is, instead of underlining
      // the next character.
      return {WC_STATICW, SS_LEFT | SS_NOPREFIX};
    case TControlKind::GroupBox:
      return {WC_BUTTONW, BS_GROUPBOX};
    case TControlKind::ProgressBar:
      return {PROGRESS_CLASSW, 0};
    case TControlKind::Rule:
      // Owner-drawn, so its painting comes back to the window as WM_DRAWITEM and ends in DrawRule.
      return {WC_STATICW, SS_OWNERDRAW};
    case TControlKind::Button:
      return {WC_BUTTONW,
              static_cast<DWORD>(WS_TABSTOP |
                                 (control.Id == btnUpdate ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON))};
  }
  return {WC_STATICW, 0};
}

// The program's icon at the size the system asks for; shared, so the system keeps it.
HICON ProgramIcon(int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_UPDATER),
                                       IMAGE_ICON, GetSystemMetrics(widthMetric),
                                       GetSystemMetrics(heightMetric), LR_SHARED));
}

// Once per process; a second registration fails only with "class already exists". The
// class's icons show on the taskbar and in Alt+Tab; the dialog frame keeps them out of the
// title bar.
void RegisterWindowClass(WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpszClassName = kMainWindowClass;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = ProgramIcon(SM_CXICON, SM_CYICON);
  windowClass.hIconSm = ProgramIcon(SM_CXSMICON, SM_CYSMICON);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour is passed as its index plus one, so that index 0 is not mistaken for having no
  // brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpfnWndProc = procedure;
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    ThrowLastError("cannot register the window's class");
}

// Leaves Move and Close, the only commands a window of fixed size that stays open needs.
void TrimSystemMenu(HWND window) {
  // FALSE gives this window its own copy of the menu to change.
  const HMENU menu = GetSystemMenu(window, FALSE);
  if (!menu) return;
  // Runs backwards because a deletion moves the later items up: going forwards, deleting item 2
  // would put item 3 in its place and skip it. Separators match neither command and go as well.
  for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
    const UINT id = GetMenuItemID(menu, i);
    if (id != SC_MOVE && id != SC_CLOSE) DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
  }
}

// An id that is not in the table yields the first entry, so the reference is valid in either case.
const TFormControl& FormControl(TControlId id) {
  for (const TFormControl& control : kFormControls)
    if (control.Id == id) return control;
  return kFormControls.front();
}

// The label that shows each text but the button's.
constexpr std::pair<TRunText, TControlId> kLabels[] = {
    {TRunText::ListAddress, lbFileAddress},
    {TRunText::FileName, lbCurrentDownloadFileName},
    {TRunText::FileSize, lbFileSize},
    {TRunText::Rate, lbTransfersRate}};

}  // namespace

TMainWindow::TMainWindow(TRunPlatform platform, TRunPlace place) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterWindowClass(&TMainWindow::Procedure);
  CreateWindowExW(kExStyle, kMainWindowClass, ShownText(ApplicationTitle).c_str(), kStyle,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                  GetModuleHandleW(nullptr), this);
  // Procedure sets window_ during WM_NCCREATE, from the this pointer passed above, and WM_DESTROY
  // clears it again if creation is abandoned; so the member tells whether a window exists.
  if (!window_) ThrowLastError("cannot create the window");
  // The destructor does not run for an object whose constructor throws, so the window is destroyed
  // here, while the members its messages use still exist.
  try {
    TrimSystemMenu(window_);
    CreateControls();
    // Must precede SizeAndCentre, since it sets the dpi_ that Scaled works with.
    Layout(GetDpiForWindow(window_));
    SizeAndCentre(dpi_);
  } catch (...) {
    DestroyWindow(window_);
    throw;
  }
  TRunWindow& shown = *this;  // a private base: converted here, where it is accessible
  // Both maxima of 100 match the range CreateControls gives the progress bars.
  controller_ =
      std::make_unique<TRunController>(shown, platform, std::move(place), 100, 100,
                                       Utf16ToUtf8(FormControl(lbCurrentDownloadFileName).Text));
}

TMainWindow::~TMainWindow() {
  // Already null if the window was closed during the run of the program; WM_DESTROY sees to that.
  if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK TMainWindow::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The first message to carry the creation parameter. Storing window_ now, before CreateWindowExW
  // returns, lets Handle use it for the rest of the creation; messages that arrive earlier find no
  // object and get the default treatment.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TMainWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TMainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->Handle(message, w, l) : DefWindowProcW(window, message, w, l);
}

LRESULT TMainWindow::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(w));
      return 0;
    case WM_DRAWITEM:
      DrawRule(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
      return TRUE;
    case WM_CLOSE:
      Close();
      // Not passed on to DefWindowProcW, which would destroy the window even when the controller
      // refuses.
      return 0;
    case kStartRun:
      btnUpdateClick();
      return 0;
    case WM_DPICHANGED: {
      const HWND window = window_;
      // The new DPI is in the high word. Layout stores it first, because the frame below is scaled
      // by it. Only the suggested corner is used; the size is worked out from the client area, so
      // the controls keep fitting exactly.
      Layout(HIWORD(w));
      RECT frame{0, 0, Scaled(kClientSize.cx), Scaled(kClientSize.cy)};
      AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, dpi_);
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, frame.right - frame.left,
                   frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      // Detaches the object, so that the messages still to come go to DefWindowProcW. Clearing
      // window_ stops Close, Repaint and the destructor from touching a dead handle, and the quit
      // message ends MessageLoop.
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window_, message, w, l);
  }
}

void TMainWindow::CreateControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const TFormControl& control : kFormControls) {
    const TControlClass kind = ClassOf(control);
    // Created without a size, which Layout supplies. Group boxes are siblings of what they frame,
    // not parents, so every control reports to this window. For a child, the menu argument carries
    // its id.
    const HWND child = CreateWindowExW(
        0, kind.name, control.Text, WS_CHILD | WS_VISIBLE | kind.style, 0, 0, 0, 0, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.Id)), instance, nullptr);
    if (!child) ThrowLastError("cannot create the window's controls");
    if (control.Kind == TControlKind::ProgressBar) SendMessageW(child, PBM_SETRANGE32, 0, 100);
  }
}

int TMainWindow::Scaled(int pixels) const {
  // MulDiv rounds to the nearest: at 144 DPI a height of 369 becomes 554 (from 553.5) and 12
  // becomes 18.
  return MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

// Serves both the first layout and every DPI change. The new text and title fonts are made and
// checked before any control is touched, so a failure throws while the controls still hold valid
// fonts.
void TMainWindow::Layout(UINT dpi) {
  // GetDpiForWindow reports failure as 0, which is treated as 96.
  dpi_ = dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
  TFont text = fonts_.Make(Scaled(kTextHeight), false);
  TFont title = fonts_.Make(Scaled(kTitleHeight), true);
  if (!text || !title) ThrowLastError("cannot make the window's fonts");
  // Kept until the controls hold the new fonts.
  TFont oldText = std::exchange(textFont_, std::move(text));
  TFont oldTitle = std::exchange(titleFont_, std::move(title));
  TFont oldFallback =
      std::exchange(fallbackFont_, TWindowFonts::MakeFallback(Scaled(kTextHeight), dpi_));
  for (const TFormControl& control : kFormControls) {
    const HWND child = Control(control.Id);
    const RECT& at = control.Place;
    SetWindowPos(child, nullptr, Scaled(at.left), Scaled(at.top), Scaled(at.right - at.left),
                 Scaled(at.bottom - at.top), SWP_NOZORDER | SWP_NOACTIVATE);
    // Labels choose by their present text, which may need the fallback; buttons and group boxes
    // take the text font.
    const HFONT font = control.Kind == TControlKind::Title   ? titleFont_.Get()
                       : control.Kind == TControlKind::Label ? LabelFont(child)
                                                             : textFont_.Get();
    // Set before FitLabel, which measures with the font the control reports. No redraw is asked
    // for here, as the whole window is invalidated at the end.
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (control.Kind == TControlKind::Title || control.Kind == TControlKind::Label) FitLabel(child);
  }
  ApplyPictures(dpi_);
  InvalidateRect(window_, nullptr, TRUE);
}

void TMainWindow::ApplyPictures(UINT) {
  TBitmap image = LoadPicture(IDR_IMAGE1, {Scaled(137), Scaled(280)});
  // The control is given the new bitmap before image1_ gives up the old one, so it is not left
  // showing a freed handle.
  SendMessageW(Control(Image1), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image.Get()));
  image1_ = std::move(image);
  // Works in the same order: the button gets the new list first, then the held one is replaced.
  // The list must stay held because the button does not take ownership of it.
  const auto setPicture = [this](TControlId button, TImageList& held, int id, SIZE size) {
    TImageList list = LoadMaskedPicture(id, {Scaled(size.cx), Scaled(size.cy)});
    BUTTON_IMAGELIST picture{list.Get(),
                             {Scaled(kButtonPictureMargin), 0, Scaled(kButtonPictureMargin), 0},
                             BUTTON_IMAGELIST_ALIGN_LEFT};
    SendMessageW(Control(button), BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&picture));
    held = std::move(list);
  };
  setPicture(btnUpdate, updatePicture_, IDR_UPDATE_PICTURE, {32, 32});
  setPicture(btnClose, closePicture_, IDR_CLOSE_PICTURE, {31, 29});
}

// Centred in the primary monitor's work area, as a dialog first appears.
void TMainWindow::SizeAndCentre(UINT dpi) {
  // Starts as the client area and is widened outwards by the frame, so left and top can turn
  // negative; the size is therefore taken as differences.
  RECT frame{0, 0, Scaled(kClientSize.cx), Scaled(kClientSize.cy)};
  AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, dpi);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  // Half the spare room goes on each side: in a work area from 0 to 1920, a window 600 wide starts
  // at 660. Adding the area's own left and top allows for a taskbar there.
  SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Changes the width only, to that of the text on one line, and keeps the height Layout gave. Call
// it after the text and the font are set, as it reads both back from the control.
void TMainWindow::FitLabel(HWND label) {
  const int length = GetWindowTextLengthW(label);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(label, text.data(), length + 1);
  const TWindowDc dc(label);
  const TSelected font(dc.Get(), reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc.Get(), text.c_str(), length, &extent);
  RECT place{};
  GetWindowRect(label, &place);
  SetWindowPos(label, nullptr, 0, 0, extent.cx, place.bottom - place.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reads the text from the control, so the text must be set before this is called. The fallback is
// used only when it exists and the text font lacks at least one character.
HFONT TMainWindow::LabelFont(HWND label) const {
  const int length = GetWindowTextLengthW(label);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(label, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  if (!fallbackFont_ || FontCovers(textFont_.Get(), text)) return textFont_.Get();
  return fallbackFont_.Get();
}

void TMainWindow::SetLabel(TControlId id, const std::wstring& text) {
  const HWND label = Control(id);
  // The order matters: the font is chosen by the new text, and the width is measured with that
  // font.
  SetWindowTextW(label, text.c_str());
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(LabelFont(label)), TRUE);
  FitLabel(label);
}

void TMainWindow::DrawRule(const DRAWITEMSTRUCT& item) {
  // A copy, because the item is const and DrawEdge takes a rectangle it may change.
  RECT area = item.rcItem;
  FillRect(item.hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(item.hDC, &area, BDR_RAISEDINNER, BF_RECT);
}

void TMainWindow::Show() {
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  SetFocus(Control(btnUpdate));
}

void TMainWindow::MessageLoop() {
  MSG message;
  // Stops on 0, which is WM_QUIT, and also on -1, which is an error.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Handles Tab and Enter as in a dialog. A message it takes has been dealt with and must not be
    // dispatched again. Once the window is gone, the remaining messages go the ordinary way.
    if (window_ && IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void TMainWindow::OnCommand(int id) {
  // IDOK is what the dialog handling sends for Enter when no button supplies its own id. Esc comes
  // as IDCANCEL, matches neither test and does nothing.
  if (id == btnUpdate || id == IDOK) btnUpdateClick();
  if (id == btnClose) btnCloseClick();
}

void TMainWindow::StartRun() {
  // Posted, not called, so this returns at once and the run starts from MessageLoop, by the same
  // path as a click.
  PostMessageW(window_, kStartRun, 0, 0);
}

// WM_CLOSE and the controller's CloseWindow both end here, so neither gets past MayClose. A
// repeated request after the window is destroyed does nothing.
void TMainWindow::Close() {
  if (window_ && controller_->MayClose()) DestroyWindow(window_);
}

void TMainWindow::btnUpdateClick() {
  controller_->UpdateClicked();
}

void TMainWindow::btnCloseClick() {
  controller_->CloseClicked();
}

void TMainWindow::SetText(TRunText which, const std::string& text) {
  // The button has no entry in kLabels, so the loop below passes over its text; its size stays
  // fixed.
  if (which == TRunText::UpdateButton) SetWindowTextW(Control(btnUpdate), ShownText(text).c_str());
  for (const auto& [shows, label] : kLabels)
    if (shows == which) SetLabel(label, ShownText(text));
}

void TMainWindow::SetBars(const TBarState& minor, const TBarState& major) {
  for (const auto& [bar, state] : {std::pair{pgbMinor, minor}, std::pair{pgbMajor, major}}) {
    // The range goes first because the control clamps a position to its current range: 300 of 500
    // would become 100 if the old maximum of 100 still held.
    SendMessageW(Control(bar), PBM_SETRANGE32, 0, state.Maximum);
    SendMessageW(Control(bar), PBM_SETPOS, static_cast<WPARAM>(state.Position), 0);
  }
}

void TMainWindow::ShowBox(TRunBox kind, const std::string& text) {
  if (kind == TRunBox::Error)
    ShowError(window_, text, textFont_.Get());
  else
    ShowMessage(window_, text, textFont_.Get());
  Repaint();
}

bool TMainWindow::AskYesNo(const std::string& text, const std::string& caption) {
  // Kept in a variable so that the window is repainted before the answer lets the run go on.
  const bool yes = ::AskYesNo(window_, text, caption, textFont_.Get());
  Repaint();
  return yes;
}

// The run goes on at once after a box, without letting the window paint what the box covered:
// it is painted now, every label with it.
void TMainWindow::Repaint() {
  if (window_)
    RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void TMainWindow::CloseWindow() {
  // The controller's own request is put to MayClose as well; a refusal leaves the window open.
  Close();
}
