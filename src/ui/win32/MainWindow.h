#pragma once
// The updater's window on Win32. It presents an update run, which it owns through the run
// controller: the window forwards its clicks and its close to it and draws what it is told.
#include <windows.h>

#include <array>
#include <memory>
#include <string>

#include "ui/common/RunController.h"
#include "ui/win32/Fonts.h"
#include "ui/win32/FormTable.h"
#include "ui/win32/GdiObjects.h"
#include "ui/win32/Pictures.h"

// The window's class name, for tests and scripts that look for it.
extern const wchar_t* const kMainWindowClass;

class TMainWindow : private TRunWindow {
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
  TUpdateRun& Run() { return controller_->Run(); }
  // How the run reaches the window; a run calls it, and so may a test.
  TRunObserver& Observer() { return controller_->Observer(); }

  void Show();
  // Starts a run once the message loop runs, as the button would.
  void StartRun();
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
  // Paints the window and its labels at once, as a box that covered them has closed.
  void Repaint();

  void SetText(TRunText which, const std::string& text) override;
  void SetBars(const TBarState& minor, const TBarState& major) override;
  void ShowBox(TRunBox kind, const std::string& text) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void CloseWindow() override;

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
  std::unique_ptr<TRunController> controller_;
};
