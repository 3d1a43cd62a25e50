#pragma once
// A message box of the system's, its text and buttons in another font: while one lives, the
// next box this thread opens has each control whose characters its font lacks drawn in the
// given font, and grows to hold the text at its new size.
#include <windows.h>

class TBoxFont {
 public:
  explicit TBoxFont(HFONT font);  // nullptr: the box is left as the system makes it
  ~TBoxFont();
  TBoxFont(const TBoxFont&) = delete;
  TBoxFont& operator=(const TBoxFont&) = delete;

  // The thread's next box, as it is activated the first time.
  void Activated(HWND box);

 private:
  HFONT font_ = nullptr;
  bool done_ = false;
  HHOOK hook_ = nullptr;
};
