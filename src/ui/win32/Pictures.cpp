// PNG resources to bitmaps and image lists, through GDI+.
#include "ui/win32/Pictures.h"

#include <objidl.h>
#include <shlwapi.h>
// GDI+ wants min and max, which NOMINMAX keeps out of windows.h.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct TStreamRelease {
  void operator()(IStream* stream) const { stream->Release(); }
};

[[noreturn]] void Fail(int id, const std::string& why) {
  throw std::runtime_error("picture resource " + std::to_string(id) + ": " + why);
}

// A failed step leaves null and skips the later calls, so the one test of `bytes` covers lookup,
// loading and locking. SHCreateMemStream copies the bytes into the stream.
std::unique_ptr<IStream, TStreamRelease> ResourceStream(int id) {
  const HMODULE module = GetModuleHandleW(nullptr);
  const HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
  const HGLOBAL data = info ? LoadResource(module, info) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) Fail(id, "not in the program's resources");
  IStream* stream =
      SHCreateMemStream(static_cast<const BYTE*>(bytes), SizeofResource(module, info));
  if (!stream) Fail(id, "no memory for a stream over it");
  return std::unique_ptr<IStream, TStreamRelease>(stream);
}

// The picture drawn at `size` on an opaque ground.
std::unique_ptr<Gdiplus::Bitmap> Stretched(int id, SIZE size) {
  const auto stream = ResourceStream(id);
  // GDI+ may go on reading the stream while the bitmap exists, so `stream` is declared first and
  // outlives `source`.
  Gdiplus::Bitmap source(stream.get());
  if (source.GetLastStatus() != Gdiplus::Ok) Fail(id, "GDI+ cannot decode it");
  auto target = std::make_unique<Gdiplus::Bitmap>(size.cx, size.cy, PixelFormat24bppRGB);
  Gdiplus::Graphics graphics(target.get());
  // Nearest neighbour keeps the key colour of a button picture exact at every scale.
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
  // Without the half-pixel offset, nearest neighbour samples from pixel corners, and an enlarged
  // picture shifts up and left, cutting its first row and column short.
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  if (graphics.DrawImage(&source, 0, 0, size.cx, size.cy) != Gdiplus::Ok)
    Fail(id, "GDI+ cannot draw it at the window's scale");
  return target;
}

TBitmap ToBitmap(int id, Gdiplus::Bitmap& picture) {
  HBITMAP bitmap = nullptr;
  if (picture.GetHBITMAP(Gdiplus::Color(0, 0, 0), &bitmap) != Gdiplus::Ok)
    Fail(id, "GDI+ cannot make a bitmap of it");
  return TBitmap(bitmap);
}

// A 32-bit picture whose pixels of the bottom-left pixel's colour are fully transparent and
// all others opaque: the image list draws it over the button's face as it is.
TBitmap KeyedOut(int id, Gdiplus::Bitmap& picture, SIZE size) {
  const Gdiplus::Rect all(0, 0, size.cx, size.cy);
  Gdiplus::BitmapData pixels{};
  if (picture.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &pixels) !=
      Gdiplus::Ok)
    Fail(id, "GDI+ cannot read its pixels");
  BITMAPINFO info{};
  // The negative height makes the DIB top-down, so row 0 is the top as in the locked pixels. Its
  // 32-bit rows need no padding, which lets the loop index with y * size.cx.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  TBitmap keyed(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!keyed) {
    // Fail throws, so the lock has to be undone first.
    picture.UnlockBits(&pixels);
    Fail(id, "no memory for a 32-bit copy of it");
  }
  const auto* rows = static_cast<const BYTE*>(pixels.Scan0);
  auto* out = static_cast<UINT32*>(bits);
  // Stride counts bytes, so the row is found on the byte pointer before the cast. The mask drops
  // alpha and leaves only the colours to compare.
  const auto at = [&](int x, int y) {
    return reinterpret_cast<const UINT32*>(rows + y * pixels.Stride)[x] & 0x00FFFFFFu;
  };
  const UINT32 key = at(0, size.cy - 1);
  // With a key of 0xFF00FF, a pixel of that colour becomes 0, while 0x102030 becomes 0xFF102030.
  // Premultiplied form needs zero colour where alpha is 0; full alpha leaves the colour unchanged.
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x)
      out[y * size.cx + x] = at(x, y) == key ? 0u : at(x, y) | 0xFF000000u;  // premultiplied
  picture.UnlockBits(&pixels);
  GdiFlush();
  return keyed;
}

}  // namespace

// GDI+ must be started before a picture is loaded. If this throws, the destructor does not run, so
// a failed start is not shut down.
TGdiplusSession::TGdiplusSession() {
  const Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok)
    throw std::runtime_error("GDI+ cannot start");
}

TGdiplusSession::~TGdiplusSession() {
  Gdiplus::GdiplusShutdown(token_);
}

TBitmap LoadPicture(int id, SIZE size) {
  const auto picture = Stretched(id, size);
  return ToBitmap(id, *picture);
}

TImageList LoadMaskedPicture(int id, SIZE size) {
  const auto picture = Stretched(id, size);
  TBitmap keyed = KeyedOut(id, *picture, size);
  // ILC_COLOR32 keeps the alpha channel, so ImageList_Add gets no mask. That call copies the
  // bitmap, so `keyed` can go at return.
  TImageList list(ImageList_Create(size.cx, size.cy, ILC_COLOR32, 1, 0));
  if (!list) Fail(id, "cannot make an image list for it");
  if (ImageList_Add(list.Get(), keyed.Get(), nullptr) < 0)
    Fail(id, "cannot add it to an image list");
  return list;
}
