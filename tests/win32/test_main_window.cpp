// The Win32 window as a user meets it, checked through the system's own calls: caption,
// frame, size, every control's class, text and place, its font, pictures and dialogs, and
// the close button. Runs under Wine on a virtual display.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/IdlePlatform.h"
#include "ui/win32/Dialogs.h"
#include "ui/win32/Fonts.h"
#include "ui/win32/MainWindow.h"

namespace {

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return name;
}

// The child's rectangle in its parent's client coordinates.
RECT PlaceOf(HWND child) {
  RECT place{};
  GetWindowRect(child, &place);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// Handles whatever is pending, for at most `ms` milliseconds.
void Pump(DWORD ms = 50) {
  const DWORD start = GetTickCount();
  MSG message;
  do {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for the test that looks for it
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  } while (GetTickCount() - start < ms);
}

SIZE TextExtent(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return extent;
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
             &font);
  return font;
}

// The face a DC really uses for the control's font, after any substitution.
std::wstring RealizedFace(HWND control) {
  HDC dc = GetDC(control);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return face;
}

// Characters of `text` the control's font has no glyph for.
int MissingGlyphs(HWND control, const std::wstring& text) {
  HDC dc = GetDC(control);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  std::vector<WORD> glyphs(text.size());
  GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                   GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  int missing = 0;
  for (const WORD glyph : glyphs) missing += glyph == 0xFFFF ? 1 : 0;
  return missing;
}

int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// Asked of the system here, not of the window's code.
bool SystemHasSimSun() {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcscpy(wanted.lfFaceName, L"宋体");
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &wanted, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

enum class TKind { Picture, Label, GroupBox, Progress, Rule, Button };

struct TExpected {
  TControlId id;
  const wchar_t* name;
  TKind kind;
  RECT place;  // at 96 DPI in the window's client area; a label's right edge is its text's
  const wchar_t* text;
};

constexpr RECT R(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

// The form as the window must show it, group boxes' children moved by their box's corner
// (GroupBox3 at 160,35; GroupBox4 at 160,203).
const std::array<TExpected, 18> kExpected{{
    {Image1, L"Image1", TKind::Picture, R(8, 9, 137, 280), L""},
    {Label1, L"Label1", TKind::Label, R(160, 9, 139, 16), L"文档下载中......"},
    {GroupBox3, L"GroupBox3", TKind::GroupBox, R(160, 35, 393, 153), L"当前的文件"},
    {Label2, L"Label2", TKind::Label, R(168, 55, 66, 12), L"文档下载源:"},
    {lbFileAddress, L"lbFileAddress", TKind::Label, R(168, 76, 18, 12), L"..."},
    {Label4, L"Label4", TKind::Label, R(168, 98, 54, 12), L"文档大小:"},
    {lbFileSize, L"lbFileSize", TKind::Label, R(232, 97, 6, 12), L"0"},
    {Label5, L"Label5", TKind::Label, R(168, 119, 54, 12), L"传输速率:"},
    {lbTransfersRate, L"lbTransfersRate", TKind::Label, R(232, 119, 30, 12), L"0KB/S"},
    {Label6, L"Label6", TKind::Label, R(168, 141, 78, 12), L"估计剩余时间:"},
    {pgbMinor, L"pgbMinor", TKind::Progress, R(168, 163, 377, 16), L""},
    {GroupBox4, L"GroupBox4", TKind::GroupBox, R(160, 203, 393, 89), L"全部的文件"},
    {Label7, L"Label7", TKind::Label, R(168, 227, 78, 12), L"当前正在下载:"},
    {lbCurrentDownloadFileName, L"lbCurrentDownloadFileName", TKind::Label, R(256, 227, 18, 12),
     L"..."},
    {pgbMajor, L"pgbMajor", TKind::Progress, R(168, 260, 377, 16), L""},
    {Panel1, L"Panel1", TKind::Rule, R(8, 310, 545, 3), L""},
    {btnUpdate, L"btnUpdate", TKind::Button, R(328, 320, 97, 41), L"升级"},
    {btnClose, L"btnClose", TKind::Button, R(448, 320, 97, 41), L"关闭"},
}};

class MainWindowTest : public ::testing::Test {
 protected:
  // A length of the form, at the window's DPI.
  int S(int pixels) const { return MulDiv(pixels, static_cast<int>(GetDpiForWindow(Main())), 96); }
  void SetUp() override {
    window_ = std::make_unique<TMainWindow>(platform_.Platform(), TRunPlace{});  // runs nothing
    window_->Show();
    Pump();
  }
  void TearDown() override {
    window_.reset();
    Pump(10);
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // the next test starts clean
    EXPECT_EQ(platform_.Uses(), 0) << "the window reached the platform without a run";
  }
  HWND Main() const { return window_->Handle(); }
  HWND Control(TControlId id) const { return window_->Control(id); }

  win32_test::TIdlePlatform platform_;
  std::unique_ptr<TMainWindow> window_;
};

TEST_F(MainWindowTest, CaptionIsTheApplicationTitle) {
  EXPECT_EQ(TextOf(Main()), L"自动升级");
}

TEST_F(MainWindowTest, ClientAreaIsTheFormsSizeAtThisDpi) {
  const UINT dpi = GetDpiForWindow(Main());
  RECT client{};
  GetClientRect(Main(), &client);
  EXPECT_EQ(client.right, MulDiv(566, static_cast<int>(dpi), 96)) << "dpi " << dpi;
  EXPECT_EQ(client.bottom, MulDiv(369, static_cast<int>(dpi), 96)) << "dpi " << dpi;
}

// The DPI the test run asked Wine for (UPDATER_EXPECTED_DPI), so that a scale that silently
// stayed at 96 cannot pass the scaled run.
TEST_F(MainWindowTest, WindowHasTheDpiOfTheRun) {
  const char* expected = std::getenv("UPDATER_EXPECTED_DPI");
  EXPECT_EQ(GetDpiForWindow(Main()), expected ? std::stoul(expected) : 96u);
}

TEST_F(MainWindowTest, ManifestMakesTheProcessPerMonitorAware) {
  EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(Main())),
            DPI_AWARENESS_PER_MONITOR_AWARE);
}

// Windows takes paths past MAX_PATH without the extended form only from a program whose
// manifest asks for them (and where the system allows it).
TEST(Manifest, AsksForPathsPastMaxPath) {
  const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_NE(found, nullptr);
  const auto* text = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
  ASSERT_NE(text, nullptr);
  const std::string manifest(text, SizeofResource(nullptr, found));
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;
}

TEST_F(MainWindowTest, DialogFrameWithMoveAndCloseOnly) {
  const LONG_PTR style = GetWindowLongPtrW(Main(), GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(Main(), GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
  const HMENU menu = GetSystemMenu(Main(), FALSE);
  ASSERT_NE(menu, nullptr);
  std::set<UINT> commands;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    const UINT id = GetMenuItemID(menu, i);
    if (id != 0 && id != static_cast<UINT>(-1)) commands.insert(id);
  }
  EXPECT_EQ(commands, (std::set<UINT>{SC_MOVE, SC_CLOSE}));
}

// The window sets no icon of its own, which the title bar would show; its class carries the
// program's, for the taskbar and Alt+Tab.
TEST_F(MainWindowTest, NoIconInTheTitleBar) {
  EXPECT_EQ(SendMessageW(Main(), WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(SendMessageW(Main(), WM_GETICON, ICON_BIG, 0), 0);
}

// An icon's colour pixels, 32 bits each, and its width.
std::pair<std::vector<uint32_t>, int> PixelsOf(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = bitmap.bmWidth;
  format.bmiHeader.biHeight = -bitmap.bmHeight;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return {pixels, bitmap.bmWidth};
}

TEST_F(MainWindowTest, TheClassCarriesTheProgramsIconLargeAndSmall) {
  const struct {
    int index;
    int width, height;
  } cases[] = {
      {GCLP_HICON, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)},
      {GCLP_HICONSM, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(Main(), c.index));
    ASSERT_NE(icon, nullptr);
    const HICON program = static_cast<HICON>(LoadImageW(
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, c.width, c.height, 0));
    ASSERT_NE(program, nullptr);
    const auto shown = PixelsOf(icon);
    EXPECT_EQ(shown.second, c.width);
    EXPECT_TRUE(shown == PixelsOf(program)) << "not the program's icon";
    DestroyIcon(program);
  }
}

TEST_F(MainWindowTest, TheProgramCarriesItsIcon) {
  const HICON icon = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 48, 48, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 48);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

TEST_F(MainWindowTest, CentredOnTheScreenWithTheButtonFaceGround) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT frame{};
  GetWindowRect(Main(), &frame);
  const RECT& work = monitor.rcWork;
  EXPECT_NEAR(frame.left + frame.right, work.left + work.right, 1);
  EXPECT_NEAR(frame.top + frame.bottom, work.top + work.bottom, 1);
  EXPECT_EQ(GetClassLongPtrW(Main(), GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
  EXPECT_TRUE(IsWindowVisible(Main()));
}

TEST_F(MainWindowTest, EveryControlHasItsClassTextAndPlace) {
  const bool simSun = SystemHasSimSun();
  for (const TExpected& expected : kExpected) {
    SCOPED_TRACE(testing::Message()
                 << "control " << testing::PrintToString(std::wstring(expected.name)));
    const HWND control = Control(expected.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), Main());
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_EQ(TextOf(control), expected.text);
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    switch (expected.kind) {
      case TKind::Picture:
        EXPECT_EQ(ClassOf(control), L"Static");
        EXPECT_EQ(style & SS_TYPEMASK, SS_BITMAP);
        break;
      case TKind::Label:
        EXPECT_EQ(ClassOf(control), L"Static");
        EXPECT_EQ(style & SS_TYPEMASK, SS_LEFT);
        break;
      case TKind::Rule:
        EXPECT_EQ(ClassOf(control), L"Static");
        break;
      case TKind::GroupBox:
        EXPECT_EQ(ClassOf(control), L"Button");
        EXPECT_EQ(style & BS_TYPEMASK, BS_GROUPBOX);
        break;
      case TKind::Progress:
        EXPECT_EQ(ClassOf(control), L"msctls_progress32");
        break;
      case TKind::Button:
        EXPECT_EQ(ClassOf(control), L"Button");
        EXPECT_TRUE(style & WS_TABSTOP);
        EXPECT_EQ(style & BS_TYPEMASK, expected.id == btnUpdate ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        break;
    }
    const RECT place = PlaceOf(control);
    EXPECT_EQ(place.left, S(expected.place.left));
    EXPECT_EQ(place.top, S(expected.place.top));
    EXPECT_EQ(place.bottom - place.top, S(expected.place.bottom - expected.place.top));
    if (expected.kind != TKind::Label) {
      EXPECT_EQ(place.right - place.left, S(expected.place.right - expected.place.left));
      continue;
    }
    // A label is as wide as its text; in SimSun that is the form's width.
    EXPECT_EQ(place.right - place.left, TextExtent(control, expected.text).cx);
    if (simSun) {
      EXPECT_EQ(place.right, S(expected.place.right));
    }
  }
}

TEST_F(MainWindowTest, ProgressBarsStartAtZeroOfAHundred) {
  for (const TControlId bar : {pgbMinor, pgbMajor}) {
    PBRANGE range{};
    SendMessageW(Control(bar), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    EXPECT_EQ(SendMessageW(Control(bar), PBM_GETPOS, 0, 0), 0);
  }
}

TEST_F(MainWindowTest, TheUpdateButtonHoldsTheFocus) {
  EXPECT_EQ(GetFocus(), Control(btnUpdate));
}

TEST_F(MainWindowTest, FontIsSimSunOrElseTheEmbeddedOne) {
  const std::wstring family = SystemHasSimSun() ? L"宋体" : kEmbeddedFontFamily;
  EXPECT_EQ(window_->FontFamily(), family);
  for (const TExpected& expected : kExpected) {
    if (expected.kind == TKind::Picture || expected.kind == TKind::Rule) continue;
    SCOPED_TRACE(testing::Message()
                 << "control " << testing::PrintToString(std::wstring(expected.name)));
    const HWND control = Control(expected.id);
    const LOGFONTW font = FontOf(control);
    EXPECT_EQ(std::wstring(font.lfFaceName), family);
    // Not a substitute: the DC draws with that very face.
    EXPECT_EQ(RealizedFace(control), family);
    EXPECT_EQ(MissingGlyphs(control, expected.text), 0);
    const bool title = expected.id == Label1;
    EXPECT_EQ(font.lfHeight, -S(title ? 16 : 12));
    // The line is as high as the label: no glyph's foot is cut off.
    EXPECT_EQ(TextExtent(control, L"文g.").cy, S(title ? 16 : 12));
    EXPECT_EQ(font.lfWeight, title ? FW_BOLD : FW_NORMAL);
    EXPECT_EQ(font.lfItalic != 0, title);
  }
}

TEST_F(MainWindowTest, ChineseCharactersAreOneTextHeightWide) {
  // The form's label widths rest on square characters as high as the text; the title's
  // emboldening adds a pixel to each.
  EXPECT_EQ(TextExtent(Control(Label2), L"文档下载").cx, 4 * S(12));
  EXPECT_EQ(TextExtent(Control(Label1), L"文档").cx, 2 * S(16) + 2);
}

// Where a button picture's key colour is, the button's face shows through.
TEST_F(MainWindowTest, ButtonPicturesHaveTheirSizesAndAKeyColourThatShowsThrough) {
  const struct {
    TControlId button;
    SIZE size;
  } cases[] = {{btnUpdate, {32, 32}}, {btnClose, {31, 29}}};
  for (const auto& c : cases) {
    BUTTON_IMAGELIST picture{};
    ASSERT_TRUE(
        SendMessageW(Control(c.button), BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&picture)));
    ASSERT_NE(picture.himl, nullptr);
    int width = 0;
    int height = 0;
    ImageList_GetIconSize(picture.himl, &width, &height);
    EXPECT_EQ(width, S(c.size.cx));
    EXPECT_EQ(height, S(c.size.cy));
    EXPECT_EQ(picture.uAlign, static_cast<UINT>(BUTTON_IMAGELIST_ALIGN_LEFT));
    // Drawn on two different grounds: the bottom-left pixel follows the ground, the
    // centre does not.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ old = SelectObject(dc, canvas);
    COLORREF corner[2];
    COLORREF centre[2];
    const COLORREF grounds[2] = {RGB(255, 0, 255), RGB(0, 255, 0)};
    for (int i = 0; i < 2; ++i) {
      HBRUSH brush = CreateSolidBrush(grounds[i]);
      const RECT all{0, 0, width, height};
      FillRect(dc, &all, brush);
      DeleteObject(brush);
      ImageList_Draw(picture.himl, 0, dc, 0, 0, ILD_TRANSPARENT);
      corner[i] = GetPixel(dc, 0, height - 1);
      centre[i] = GetPixel(dc, width / 2, height / 2);
    }
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(corner[0], grounds[0]);
    EXPECT_EQ(corner[1], grounds[1]);
    EXPECT_EQ(centre[0], centre[1]) << "the picture's middle must be opaque";
  }
}

TEST_F(MainWindowTest, Image1IsStretchedToItsBox) {
  const auto bitmap =
      reinterpret_cast<HBITMAP>(SendMessageW(Control(Image1), STM_GETIMAGE, IMAGE_BITMAP, 0));
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, S(137));
  EXPECT_EQ(info.bmHeight, S(280));
}

TEST_F(MainWindowTest, CloseButtonClosesTheWindow) {
  SendMessageW(Control(btnClose), BM_CLICK, 0, 0);
  Pump();
  EXPECT_FALSE(IsWindow(Main()));
  MSG quit;
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "no WM_QUIT";
}

TEST_F(MainWindowTest, CloseBoxClosesTheIdleWindow) {
  SendMessageW(Main(), WM_SYSCOMMAND, SC_CLOSE, 0);
  Pump();
  EXPECT_FALSE(IsWindow(Main()));
}

// Steps a run's progress takes, each with what the window must show after it.
TEST_F(MainWindowTest, ProgressReachesBarsAndLabels) {
  struct TStep {
    const char* what;
    TProgressView view;
    int minorMax, minorPos, majorMax, majorPos;
    const wchar_t* rate;
    const wchar_t* name;
    const wchar_t* size;
  };
  const auto View = [](std::string name, int64_t size, std::string rate, bool rateKnown,
                       std::string note, TBarState minor, TBarState major) {
    TProgressView view;
    view.FileName = std::move(name);
    view.FileSize = size;
    view.Rate = std::move(rate);
    view.RateKnown = rateKnown;
    view.Note = std::move(note);
    view.Minor = minor;
    view.Major = major;
    return view;
  };
  const TStep steps[] = {
      {"the list, no rate yet", View("", 0, "0KB/S", false, "", {100, 3}, {100, 0}), 100, 3, 100, 0,
       L"0KB/S", L"...", L"0"},
      {"a file begins", View("程序.exe", 12345, "12.3KB/S", true, "", {12345, 100}, {1000, 7}),
       12345, 100, 1000, 7, L"12.3KB/S", L"程序.exe", L"12345"},
      {"a wait shows over the name",
       View("", 0, "12.3KB/S", false, "等待程序结束", {12345, 12345}, {1000, 900}), 12345, 12345,
       1000, 900, L"12.3KB/S", L"等待程序结束", L"12345"},
      {"the wait is over: the name again", View("", 0, "1.0KB/S", true, "", {100, 0}, {1000, 1000}),
       100, 0, 1000, 1000, L"1.0KB/S", L"程序.exe", L"12345"},
      {"a name that is not UTF-8 shows, replaced",
       View("a\xff.dll", -1, "2.0KB/S", true, "", {100, 1}, {1000, 1000}), 100, 1, 1000, 1000,
       L"2.0KB/S", L"a\xfffd.dll", L"-1"},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.what);
    window_->Observer().Progress(step.view, false);
    const struct {
      TControlId bar;
      int max, pos;
    } bars[] = {{pgbMinor, step.minorMax, step.minorPos}, {pgbMajor, step.majorMax, step.majorPos}};
    for (const auto& bar : bars) {
      EXPECT_EQ(SendMessageW(Control(bar.bar), PBM_GETRANGE, FALSE, 0), bar.max);
      EXPECT_EQ(SendMessageW(Control(bar.bar), PBM_GETPOS, 0, 0), bar.pos);
    }
    const struct {
      TControlId label;
      const wchar_t* text;
    } labels[] = {{lbTransfersRate, step.rate},
                  {lbCurrentDownloadFileName, step.name},
                  {lbFileSize, step.size}};
    for (const auto& label : labels) {
      EXPECT_EQ(TextOf(Control(label.label)), label.text);
      const RECT place = PlaceOf(Control(label.label));
      EXPECT_EQ(place.right - place.left, TextExtent(Control(label.label), label.text).cx);
    }
  }
}

// A name the window's font cannot draw shows in the system's message font, at the window's
// text height; the next name it can draw goes back to the window's font.
TEST_F(MainWindowTest, ANameTheFontLacksShowsInTheSystemsMessageFont) {
  if (window_->FontFamily() != kEmbeddedFontFamily)
    GTEST_SKIP() << "宋体 is installed: the embedded subset is not in use";
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                         GetDpiForWindow(window_->Handle())));
  const std::wstring messageFace = metrics.lfMessageFont.lfFaceName;
  const struct {
    const char* name;
    const wchar_t* shown;
    bool fallback;
  } cases[] = {
      {"程序.exe", L"程序.exe", false},
      {"ファイル.dll", L"ファイル.dll", true},
      {"\xF0\x9F\x93\x81.dat", L"\U0001F4C1.dat", true},  // beyond the basic plane
      {"升级.dll", L"升级.dll", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND label = Control(lbCurrentDownloadFileName);
    TProgressView view;
    view.FileName = c.name;
    window_->Observer().Progress(view, false);
    ASSERT_EQ(TextOf(label), c.shown);
    const LOGFONTW font = FontOf(label);
    EXPECT_EQ(std::wstring(font.lfFaceName), c.fallback ? messageFace : window_->FontFamily());
    EXPECT_EQ(font.lfHeight, -S(12));
    const RECT place = PlaceOf(label);
    EXPECT_EQ(place.right - place.left, TextExtent(label, c.shown).cx);
  }
}

TEST_F(MainWindowTest, ListAddressShowsInItsLabel) {
  window_->Observer().ListAddress("http://127.0.0.1:8080/更新/list.ini");
  EXPECT_EQ(TextOf(Control(lbFileAddress)), L"http://127.0.0.1:8080/更新/list.ini");
  const RECT place = PlaceOf(Control(lbFileAddress));
  EXPECT_EQ(place.left, S(168));
  EXPECT_EQ(place.right - place.left,
            TextExtent(Control(lbFileAddress), L"http://127.0.0.1:8080/更新/list.ini").cx);
}

// What a message box showed, seen from another thread while it waited.
struct TSeenBox {
  bool found = false;
  HWND owner = nullptr;
  std::wstring caption;
  std::wstring text;
  std::vector<std::wstring> buttons;  // without accelerators: "是(&Y)" reads "是"
  std::wstring defaultButton;
  bool icon = false;
  int missing = 0;        // characters of its text and buttons their fonts have no glyph for
  bool textFits = false;  // the text control is as large as its text in its font
};

// A button's text as the user reads it.
std::wstring Spoken(std::wstring text) {
  const auto open = text.find(L"(&");
  if (open != std::wstring::npos) text.erase(open);
  std::erase(text, L'&');
  return text;
}

BOOL CALLBACK NoteChild(HWND child, LPARAM seenBox) {
  auto& seen = *reinterpret_cast<TSeenBox*>(seenBox);
  const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
  const bool icon = ClassOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON;
  if (!icon) seen.missing += MissingGlyphs(child, TextOf(child));
  if (!icon && ClassOf(child) == L"Static" && !TextOf(child).empty()) {
    const SIZE need = TextExtent(child, TextOf(child));
    RECT place{};
    GetClientRect(child, &place);
    seen.textFits = need.cx <= place.right && need.cy <= place.bottom;
  }
  if (ClassOf(child) == L"Button") seen.buttons.push_back(Spoken(TextOf(child)));
  if (ClassOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON &&
      SendMessageW(child, STM_GETICON, 0, 0) != 0)
    seen.icon = true;
  if (ClassOf(child) == L"Static" && (style & SS_TYPEMASK) != SS_ICON && !TextOf(child).empty())
    seen.text = TextOf(child);
  return TRUE;
}

struct TFindBox {
  DWORD thread;
  HWND box = nullptr;
};

BOOL CALLBACK NoteBox(HWND window, LPARAM find) {
  auto& f = *reinterpret_cast<TFindBox*>(find);
  if (ClassOf(window) != L"#32770") return TRUE;
  f.box = window;
  return FALSE;
}

// Waits up to 10 s for a message box on `thread`, notes what it shows and answers it with
// the button at `answer` (0 for the first).
TSeenBox AnswerBox(DWORD thread, int answer) {
  TSeenBox seen;
  TFindBox find{thread};
  for (int i = 0; i < 1000 && !find.box; ++i) {
    EnumThreadWindows(thread, NoteBox, reinterpret_cast<LPARAM>(&find));
    if (!find.box) Sleep(10);
  }
  if (!find.box) return seen;
  Sleep(100);  // the box fills itself in during WM_INITDIALOG
  seen.found = true;
  seen.owner = GetWindow(find.box, GW_OWNER);
  seen.caption = TextOf(find.box);
  EnumChildWindows(find.box, NoteChild, reinterpret_cast<LPARAM>(&seen));
  // The default button is the one drawn as such, whichever way the box marked it.
  const LRESULT def = SendMessageW(find.box, DM_GETDEFID, 0, 0);
  if (HIWORD(def) == DC_HASDEFID)
    seen.defaultButton = Spoken(TextOf(GetDlgItem(find.box, LOWORD(def))));
  for (HWND child = GetWindow(find.box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (ClassOf(child) == L"Button" &&
        (GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
      seen.defaultButton = Spoken(TextOf(child));
  std::vector<HWND> buttons;
  for (HWND child = GetWindow(find.box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (ClassOf(child) == L"Button") buttons.push_back(child);
  if (answer < static_cast<int>(buttons.size()))
    PostMessageW(find.box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(buttons[answer]), BN_CLICKED),
                 reinterpret_cast<LPARAM>(buttons[answer]));
  return seen;
}

TEST_F(MainWindowTest, DialogsShowTheirCaptionsButtonsAndIcons) {
  const struct {
    const char* what;
    int kind;  // 0 message, 1 question, 2 error
    int answer;
    std::wstring caption;
    std::wstring text;
    std::vector<std::wstring> buttons;
    std::wstring defaultButton;
    bool icon;
    bool result;
  } cases[] = {
      {"a message", 0, 0, L"自动升级", L"版本已是最新", {L"确定"}, L"确定", false, false},
      {"a question answered 是",
       1,
       0,
       L"升级提示",
       L"是否继续?",
       {L"是", L"否"},
       L"是",
       false,
       true},
      {"a question answered 否",
       1,
       1,
       L"升级提示",
       L"是否继续?",
       {L"是", L"否"},
       L"是",
       false,
       false},
      {"an error",
       2,
       0,
       L"自动升级",
       L"cannot create C:\\a.bak: Access is denied. (5)",
       {L"确定"},
       L"确定",
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto seen = std::async(std::launch::async, AnswerBox, GetCurrentThreadId(), c.answer);
    bool result = false;
    if (c.kind == 0) ShowMessage(Main(), "版本已是最新");
    if (c.kind == 1) result = AskYesNo(Main(), "是否继续?", "升级提示");
    if (c.kind == 2) ShowError(Main(), "cannot create C:\\a.bak: Access is denied. (5)");
    const TSeenBox box = seen.get();
    ASSERT_TRUE(box.found) << "no message box within 10 s";
    EXPECT_EQ(box.owner, Main());
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.buttons, c.buttons);
    EXPECT_EQ(box.defaultButton, c.defaultButton);
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_EQ(result, c.result);
  }
}

// Paints of one label since the last message box of this thread went.
int gPaintsSinceBox = 0;
WNDPROC gLabelProcedure = nullptr;

LRESULT CALLBACK CountPaints(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT) ++gPaintsSinceBox;
  return CallWindowProcW(gLabelProcedure, window, message, w, l);
}

LRESULT CALLBACK NoteBoxGone(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_DESTROYWND && ClassOf(reinterpret_cast<HWND>(w)) == L"#32770")
    gPaintsSinceBox = 0;
  return CallNextHookEx(nullptr, code, w, l);
}

// The window's own boxes under Wine without a Chinese font (its message font is Tahoma): each
// character of the text and the buttons is in a font that has it, the text has room in it,
// and what the box covered is painted again before the run goes on.
TEST_F(MainWindowTest, TheWindowsBoxesShowEveryCharacterAndRepaintTheLabelsAfter) {
  const HWND label = Control(lbCurrentDownloadFileName);
  SetWindowTextW(label, L"使用说明.txt");
  Pump();
  gLabelProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountPaints)));
  // However the test ends, the label gets its procedure back and the hook goes.
  const struct Watch {
    HWND label;
    HHOOK hook = SetWindowsHookExW(WH_CBT, NoteBoxGone, nullptr, GetCurrentThreadId());
    ~Watch() {
      UnhookWindowsHookEx(hook);
      SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gLabelProcedure));
    }
  } watch{label};
  TRunObserver& observer = window_->Observer();
  const struct {
    const char* what;
    std::function<void()> show;
    std::wstring text;
  } cases[] = {
      {"a message", [&] { observer.Message("升级成功", ""); }, L"升级成功"},
      {"a question", [&] { observer.Ask("readme.txt升级失败,是否继续？", "错误", "why"); },
       L"readme.txt升级失败,是否继续？"},
      {"an error", [&] { observer.Error("没有发现下载列表,升级失败"); },
       L"没有发现下载列表,升级失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto seen = std::async(std::launch::async, AnswerBox, GetCurrentThreadId(), 0);
    c.show();
    const TSeenBox box = seen.get();
    ASSERT_TRUE(box.found) << "no message box within 10 s";
    EXPECT_EQ(box.owner, Main());
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.missing, 0);
    EXPECT_TRUE(box.textFits);
    // The label the box may have covered was painted after the box went, before the run
    // could go on; nothing of the window waits to be painted.
    EXPECT_GE(gPaintsSinceBox, 1);
    for (HWND w = Main(); w;
         w = w == Main() ? GetWindow(Main(), GW_CHILD) : GetWindow(w, GW_HWNDNEXT))
      EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE)) << ClassOf(w) << " " << TextOf(w).size();
  }
}

}  // namespace
