#pragma once
// The updater's window on Win32. It presents an update run, which it owns: its button starts
// and cancels the run, and the run's messages, questions and progress reach its boxes,
// labels and bars.
#include <windows.h>

#include <array>
#include <memory>
#include <string>

#include "cli/CommandLine.h"
#include "engine/UpdateRun.h"
#include "ui/win32/Fonts.h"
#include "ui/win32/FormTable.h"
#include "ui/win32/GdiObjects.h"
#include "ui/win32/Pictures.h"

// The window's class name, for tests and scripts that look for it.
extern const wchar_t* const kMainWindowClass;

class TMainWindow : private TRunObserver {
 public:
  // Creates the window of a run in the directory of `place`, hidden. Throws TWin32Error saying why
  // when it cannot.
  TMainWindow(TRunPlatform platform, TRunPlace place);
  ~TMainWindow() override;
  TMainWindow(const TMainWindow&) = delete;
  TMainWindow& operator=(const TMainWindow&) = delete;

  HWND Handle() const { return window_; }
  HWND Control(TControlId id) const { return GetDlgItem(window_, id); }
  const std::wstring& FontFamily() const { return fonts_.Family(); }
  TUpdateRun& Run() { return *run_; }
  // How the run reaches the window; a run calls it, and so may a test.
  TRunObserver& Observer() { return *this; }

  void Show();
  // Handles messages until the window is gone.
  void MessageLoop();

  void btnUpdateClick();
  void btnCloseClick();
  // What the window's close box does: during a run it cancels and closes once the run has
  // returned.
  void Close();

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void CreateControls();
  // Places, fonts and pictures for `dpi`; again whenever the window moves to a monitor of
  // another DPI.
  void Layout(UINT dpi);
  void SizeAndCentre(UINT dpi);
  void ApplyPictures(UINT dpi);
  void OnCommand(int id);
  void DrawRule(const DRAWITEMSTRUCT& item);
  // Sets a label's text and makes it as wide as the text, as the form's labels are.
  void SetLabel(TControlId id, const std::wstring& text);
  void FitLabel(HWND label);
  // The window's text font, or the fallback where it lacks a character of the label's text.
  HFONT LabelFont(HWND label) const;
  int Scaled(int pixels) const;
  void StopUpdate();
  // Paints the window and its labels at once, as a box that covered them has closed.
  void Repaint();

  void Started() override;
  void ListAddress(const std::string& address) override;
  void Message(const std::string& text, const std::string& reason) override;
  bool Ask(const std::string& text, const std::string& caption, const std::string&) override;
  void Progress(const TProgressView& view, bool final) override;
  void Error(const std::string& text) override;
  void Ended(TRunOutcome outcome, bool said, const std::string& reason) override;

  TGdiplusSession gdiplus_;
  TWindowFonts fonts_;
  HWND window_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  TFont textFont_;
  TFont titleFont_;
  TFont fallbackFont_;
  TBitmap image1_;
  TImageList updatePicture_;
  TImageList closePicture_;
  std::unique_ptr<TUpdateRun> run_;
  // The name the label shows: the last file that began to come down.
  std::wstring fileShown_;
};

// The window, idle or (cl.Mode Start) already at work, until it closes. Returns the exit code
// of the run's outcome; 1, said on stderr, when no window can be made.
int RunWin32Window(TRunPlatform platform, const TRunPlace& place, const TCommandLine& cl);
