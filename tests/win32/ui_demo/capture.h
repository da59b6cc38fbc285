// Screenshots of a window as PNG files, with a minimal encoder (stored
// deflate blocks), so the demonstration needs no image library.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace uidemo {

// Copies a rectangle of the screen into an RGB buffer and writes it as an uncompressed PNG. The
// window functions work out the rectangle, CaptureScreen fetches the pixels and WritePng packs
// them into chunks. Since the source is the screen, anything covering a window appears in its
// picture. Failures come back as false.
inline uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  // Inverting on entry and exit lets a previous result be passed in to continue a checksum over
  // further data.
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  // PNG wants the high byte first: 0x12345678 is stored as 12 34 56 78.
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
  // The length counts the body alone, while the checksum also covers the four letters of the type.
  Put32(png, static_cast<uint32_t>(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png.insert(png.end(), typed.begin(), typed.end());
  Put32(png, Crc32(typed.data(), typed.size()));
}

// rgb: width * height * 3 bytes, rows top-down.
inline bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), rgb.begin() + static_cast<ptrdiff_t>(y) * width * 3,
               rgb.begin() + static_cast<ptrdiff_t>(y + 1) * width * 3);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  // These two sums form the Adler-32 checksum of the unpacked data that ends a zlib stream.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block holds at most 65535 bytes, so 70000 bytes give blocks of 65535 and 4465, with
  // only the second marked as last. Empty data still needs one block, hence the test for pos == 0.
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
    z.push_back(pos + n == raw.size() ? 1 : 0);
    // Deflate stores the length low byte first, followed by its complement.
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(pos), raw.begin() + static_cast<ptrdiff_t>(pos + n));
    pos += n;
    if (n == 0) break;
  }
  Put32(z, (b << 16) | a);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, static_cast<uint32_t>(width));
  Put32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // Closing comes first so that it happens even after a short write.
  return std::fclose(f) == 0 && ok;
}

// What the screen shows in a rectangle of w x h pixels at (left, top), as PNG.
inline bool CaptureScreen(int left, int top, int w, int h, const std::string& path) {
  if (w <= 0 || h <= 0) return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  // A negative height gives rows from the top down, the order WritePng expects.
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, left, top, SRCCOPY);
  // GDI may batch drawing, so it must be flushed before the bits are read directly.
  GdiFlush();
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  const auto* px = static_cast<const uint32_t*>(bits);
  for (size_t i = 0; px && i < static_cast<size_t>(w) * h; ++i) {
    // A pixel is 0x00RRGGBB: 0x00112233 yields 11, 22, 33.
    rgb[i * 3] = static_cast<uint8_t>(px[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(px[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(px[i]);
  }
  // A bitmap cannot be deleted while it is selected into a device context.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return px && WritePng(path, w, h, rgb);
}

// What the screen shows of the window (frame included), as PNG.
inline bool CaptureWindow(HWND window, const std::string& path) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  return CaptureScreen(r.left, r.top, r.right - r.left, r.bottom - r.top, path);
}

// What the screen shows of the window's client area, as PNG.
inline bool CaptureClient(HWND window, const std::string& path) {
  RECT r;
  if (!GetClientRect(window, &r)) return false;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  return CaptureScreen(origin.x, origin.y, r.right, r.bottom, path);
}

}  // namespace uidemo
