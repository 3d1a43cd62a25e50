#pragma once
// Owners of the GDI and common-control handles the window makes: each frees its own.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <utility>

#include "platform/win32/system/OwnedHandle.h"

template <typename Handle, auto Free>
using TOwned = win32::TOwnedHandle<Handle, Free>;

inline void FreeGdiObject(HGDIOBJ object) {
  DeleteObject(object);
}
inline void FreeImageList(HIMAGELIST list) {
  ImageList_Destroy(list);
}
inline void FreeFontMemory(HANDLE font) {
  RemoveFontMemResourceEx(font);
}

using TFont = TOwned<HFONT, FreeGdiObject>;
using TBitmap = TOwned<HBITMAP, FreeGdiObject>;
using TImageList = TOwned<HIMAGELIST, FreeImageList>;
// A font added from memory: private to the process, gone when removed.
using TMemoryFont = TOwned<HANDLE, FreeFontMemory>;

// A DC for measuring, released with its window.
class TWindowDc {
 public:
  explicit TWindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~TWindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  TWindowDc(const TWindowDc&) = delete;
  TWindowDc& operator=(const TWindowDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a DC for a scope.
class TSelected {
 public:
  TSelected(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~TSelected() { SelectObject(dc_, old_); }
  TSelected(const TSelected&) = delete;
  TSelected& operator=(const TSelected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};
