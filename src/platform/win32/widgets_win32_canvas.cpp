// The canvas: drawing into a 32-bit bitmap that is copied to the window in
// one piece, so that a repaint does not flicker.
#include <algorithm>

#include "platform/win32/widgets_win32_internal.h"

namespace vorlane::platform::win32_widgets {

// A width or height below 1 is raised to 1, so a window with an empty client area still gets a
// bitmap.
BufferCanvas::BufferCanvas(HDC target, int32_t width, int32_t height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width_;
  // The negative height makes the bitmap top-down: row 0 is the top one, and Blend can find a
  // pixel at y * width_ + x.
  bi.bmiHeader.biHeight = -height_;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  dc_ = CreateCompatibleDC(target);
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(target, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<uint32_t*>(bits);
  // The bitmap and font that came with the DC are kept, because the destructor must select them
  // again before it deletes the bitmap and the DC.
  old_ = SelectObject(dc_, bitmap_);
  oldFont_ = SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc_, TRANSPARENT);
}

BufferCanvas::~BufferCanvas() {
  SelectObject(dc_, oldFont_);
  SelectObject(dc_, old_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void BufferCanvas::Fill(const Rect& r, Color c) {
  RECT rc{r.left, r.top, r.right, r.bottom};
  SetDCBrushColor(dc_, Ref(c));
  FillRect(dc_, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void BufferCanvas::Frame(const Rect& r, Color c) {
  RECT rc{r.left, r.top, r.right, r.bottom};
  SetDCBrushColor(dc_, Ref(c));
  FrameRect(dc_, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void BufferCanvas::Text(const Rect& r, std::string_view utf8, const FontSpec& font, Color c, unsigned flags) {
  std::wstring w = Wide(utf8);
  RECT rc{r.left, r.top, r.right, r.bottom};
  SelectObject(dc_, Ui().Font(font));
  SetTextColor(dc_, Ref(c));
  DrawTextW(dc_, w.c_str(), static_cast<int>(w.size()), &rc, Flags(flags));
}

int32_t BufferCanvas::MeasureText(const Rect& r, std::string_view utf8, const FontSpec& font, unsigned flags) {
  std::wstring w = Wide(utf8);
  RECT rc{r.left, r.top, r.right, r.bottom};
  SelectObject(dc_, Ui().Font(font));
  // DT_CALCRECT draws nothing and moves rc.bottom to the end of the text. With word breaking, the
  // width of r decides where lines wrap, and so the height returned.
  DrawTextW(dc_, w.c_str(), static_cast<int>(w.size()), &rc, Flags(flags) | DT_CALCRECT);
  return rc.bottom - rc.top;
}

void BufferCanvas::Blend(int32_t x, int32_t y, const Image& image, bool disabled) {
  if (!bits_) return;
  // GDI may still hold queued drawing for this bitmap; it has to be finished before the pixels are
  // read and written directly.
  GdiFlush();
  for (int32_t iy = 0; iy < image.height; ++iy) {
    int32_t dy = y + iy;
    if (dy < 0 || dy >= height_) continue;
    for (int32_t ix = 0; ix < image.width; ++ix) {
      int32_t dx = x + ix;
      if (dx < 0 || dx >= width_) continue;
      uint32_t s = image.pixels[static_cast<std::size_t>(iy * image.width + ix)];
      uint32_t a = s >> 24, r = (s >> 16) & 0xFF, g = (s >> 8) & 0xFF, b = s & 0xFF;
      if (disabled) {
        // Weighted grey: 200, 100, 50 gives (6000 + 5900 + 550) / 100 = 124, which the next step
        // halves to 62.
        r = g = b = (r * 30 + g * 59 + b * 11) / 100;
        a /= 2, r /= 2, g /= 2, b /= 2;
      }
      if (a == 0) continue;
      uint32_t& d = bits_[static_cast<std::size_t>(dy * width_ + dx)];
      // The source colours count as already multiplied by their alpha, so only the destination is
      // scaled. With a = 128, source 100 over 200 gives 100 + 200 * 127 / 255 = 199.
      auto mix = [a](uint32_t src, uint32_t dst) { return src + dst * (255 - a) / 255; };
      d = mix(r, (d >> 16) & 0xFF) << 16 | mix(g, (d >> 8) & 0xFF) << 8 | mix(b, d & 0xFF);
    }
  }
}

UINT BufferCanvas::Flags(unsigned flags) {
  UINT f = DT_NOPREFIX;
  if (flags & text::kCenter) f |= DT_CENTER;
  if (flags & text::kRight) f |= DT_RIGHT;
  // DrawText centres vertically only in single-line mode, so the one flag brings the other with
  // it.
  if (flags & text::kVCenter) f |= DT_VCENTER | DT_SINGLELINE;
  if (flags & text::kSingleLine) f |= DT_SINGLELINE;
  if (flags & text::kWordBreak) f |= DT_WORDBREAK;
  if (flags & text::kEndEllipsis) f |= DT_END_ELLIPSIS;
  return f;
}

}  // namespace vorlane::platform::win32_widgets
