#pragma once
// The run's messages, questions and error display, as the system's message boxes.
#include <windows.h>

#include <string>

// Each box's text and buttons are drawn in `font` (the window's) where the system's message
// font has no glyph for them, as under Wine without a Chinese font; nullptr leaves them be.

// A message: the application's title as caption, no icon, one button "确定".
void ShowMessage(HWND owner, const std::string& text, HFONT font = nullptr);
// A question with its own caption: "是" (the default) and "否"; true for "是".
bool AskYesNo(HWND owner, const std::string& text, const std::string& caption,
              HFONT font = nullptr);
// An error that left the run: the application's title as caption and the stop icon.
void ShowError(HWND owner, const std::string& text, HFONT font = nullptr);
