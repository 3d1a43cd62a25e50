#pragma once
// The window's pictures, decoded from the PNGs in the program's resources with GDI+ and
// drawn at the size the monitor's DPI asks for.
#include "ui/win32/GdiObjects.h"

// GDI+ for the lifetime of this object.
class TGdiplusSession {
 public:
  TGdiplusSession();
  ~TGdiplusSession();
  TGdiplusSession(const TGdiplusSession&) = delete;
  TGdiplusSession& operator=(const TGdiplusSession&) = delete;

 private:
  ULONG_PTR token_ = 0;
};

// The PNG resource `id` stretched to `size`. Throws std::runtime_error saying which resource
// and why.
TBitmap LoadPicture(int id, SIZE size);

// The PNG resource `id` at `size` in an image list, with the colour of its bottom-left pixel
// transparent wherever it occurs.
TImageList LoadMaskedPicture(int id, SIZE size);
