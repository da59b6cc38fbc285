#include "ui/forms/pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace vorlane::ui::forms {

namespace {

struct Point {
  float x, y;
};

// Shapes are tested at 4 x 4 points per pixel; coverage is the share inside.
class Raster {
 public:
  explicit Raster(int32_t size) : size_(size), px_(static_cast<std::size_t>(size * size)) {}

  void Shape(const std::function<bool(float, float)>& inside, uint32_t rgb, float alpha = 1.0f) {
    const float r = ((rgb >> 16) & 0xFF) / 255.0f, g = ((rgb >> 8) & 0xFF) / 255.0f, b = (rgb & 0xFF) / 255.0f;
    for (int32_t y = 0; y < size_; ++y)
      for (int32_t x = 0; x < size_; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            if (inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4)) ++hits;
        if (!hits) continue;
        float a = alpha * hits / 16.0f;
        Pixel& p = px_[static_cast<std::size_t>(y * size_ + x)];
        p.r = r * a + p.r * (1 - a);
        p.g = g * a + p.g * (1 - a);
        p.b = b * a + p.b * (1 - a);
        p.a = a + p.a * (1 - a);
      }
  }

  void RoundRect(float x0, float y0, float x1, float y1, float radius, uint32_t rgb, float alpha = 1.0f) {
    Shape([=](float x, float y) {
      if (x < x0 || x > x1 || y < y0 || y > y1) return false;
      float dx = std::max({x0 + radius - x, 0.0f, x - (x1 - radius)});
      float dy = std::max({y0 + radius - y, 0.0f, y - (y1 - radius)});
      return dx * dx + dy * dy <= radius * radius;
    }, rgb, alpha);
  }

  void Circle(float cx, float cy, float radius, uint32_t rgb, float alpha = 1.0f) {
    Shape([=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; }, rgb, alpha);
  }

  void Ring(float cx, float cy, float radius, float width, uint32_t rgb) {
    Shape([=](float x, float y) {
      float d = std::hypot(x - cx, y - cy);
      return std::fabs(d - radius) <= width / 2;
    }, rgb);
  }

  // A line with round ends.
  void Line(float x0, float y0, float x1, float y1, float width, uint32_t rgb) {
    Shape([=](float x, float y) {
      float vx = x1 - x0, vy = y1 - y0;
      float len2 = vx * vx + vy * vy;
      float t = len2 > 0 ? std::clamp(((x - x0) * vx + (y - y0) * vy) / len2, 0.0f, 1.0f) : 0.0f;
      float dx = x - (x0 + t * vx), dy = y - (y0 + t * vy);
      return dx * dx + dy * dy <= width * width / 4;
    }, rgb);
  }

  void Polygon(std::vector<Point> pts, uint32_t rgb, float alpha = 1.0f) {
    Shape([pts = std::move(pts)](float x, float y) {
      bool in = false;
      for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++)
        if ((pts[i].y > y) != (pts[j].y > y) &&
            x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
          in = !in;
      return in;
    }, rgb, alpha);
  }

  platform::Image Take() const {
    platform::Image img;
    img.width = img.height = size_;
    img.pixels.reserve(px_.size());
    auto ch = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (const Pixel& p : px_) img.pixels.push_back(ch(p.a) << 24 | ch(p.r) << 16 | ch(p.g) << 8 | ch(p.b));
    return img;
  }

 private:
  struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;  // premultiplied
  };
  int32_t size_;
  std::vector<Pixel> px_;
};

// An outgoing request above its incoming answer.
platform::Image Requests() {
  Raster r(32);
  r.Line(5, 10, 21, 10, 4, 0x2F6FC4);
  r.Polygon({{19, 3.5f}, {28.5f, 10}, {19, 16.5f}}, 0x2F6FC4);
  r.Line(11, 22, 27, 22, 4, 0x3A9A3A);
  r.Polygon({{13, 15.5f}, {3.5f, 22}, {13, 28.5f}}, 0x3A9A3A);
  return r.Take();
}

// A parcel with its lid and tape.
platform::Image DataPacket() {
  Raster r(32);
  r.RoundRect(4, 10, 28, 28, 2, 0x8A5A1E);
  r.RoundRect(5, 11, 27, 27, 1.5f, 0xDDA55C);
  r.RoundRect(2.5f, 5.5f, 29.5f, 12.5f, 2, 0x8A5A1E);
  r.RoundRect(3.5f, 6.5f, 28.5f, 11.5f, 1.5f, 0xC98C3F);
  r.RoundRect(14, 6.5f, 18, 27, 0.5f, 0xF4E3BC);
  return r.Take();
}

// "A" becoming "a": one character translated into another.
platform::Image Translation() {
  Raster r(32);
  r.RoundRect(2, 2, 19, 19, 3, 0x2F6FC4);
  r.Line(6.5f, 15.5f, 10.5f, 5.5f, 2.2f, 0xFFFFFF);
  r.Line(10.5f, 5.5f, 14.5f, 15.5f, 2.2f, 0xFFFFFF);
  r.Line(8.2f, 12, 12.8f, 12, 1.8f, 0xFFFFFF);
  r.RoundRect(12, 12, 30, 30, 3.5f, 0xFFFFFF);
  r.RoundRect(13, 13, 29, 29, 3, 0xE07B2E);
  r.Ring(20.2f, 22.5f, 3.3f, 2, 0xFFFFFF);
  r.Line(24.2f, 18.5f, 24.2f, 26.2f, 2, 0xFFFFFF);
  return r.Take();
}

// A funnel.
platform::Image Filter() {
  Raster r(32);
  r.Polygon({{3, 5}, {29, 5}, {19, 16.5f}, {19, 26}, {13, 29.5f}, {13, 16.5f}}, 0x1F6E9C);
  r.Polygon({{5.5f, 6.5f}, {26.5f, 6.5f}, {17.5f, 16.8f}, {17.5f, 25.2f}, {14.5f, 27}, {14.5f, 16.8f}}, 0x3C9AD2);
  r.RoundRect(3, 4, 29, 8, 2, 0x1F6E9C);
  r.RoundRect(4.5f, 5, 27.5f, 7, 1, 0x9FD3F0);
  return r.Take();
}

// A sheet with a list of items.
platform::Image Parsing() {
  Raster r(32);
  r.RoundRect(5, 2, 27, 30, 2, 0x7A7A7A);
  r.RoundRect(6, 3, 26, 29, 1.5f, 0xFFFFFF);
  const uint32_t marks[4] = {0x3A9A3A, 0x2F6FC4, 0xE07B2E, 0x8E44AD};
  for (int i = 0; i < 4; ++i) {
    float y = 7.5f + i * 5.5f;
    r.RoundRect(9, y, 13, y + 4, 1, marks[i]);
    r.RoundRect(15, y + 1, 23, y + 3, 1, 0xA8A8A8);
  }
  return r.Take();
}

// A calendar page and a clock: date and time formats.
platform::Image Format() {
  Raster r(32);
  r.RoundRect(2, 5, 25, 27, 2, 0x7A7A7A);
  r.RoundRect(3, 6, 24, 26, 1.5f, 0xFFFFFF);
  r.RoundRect(3, 6, 24, 11, 1.5f, 0xD64541);
  r.Line(8, 3.5f, 8, 8, 2, 0x555555);
  r.Line(19, 3.5f, 19, 8, 2, 0x555555);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) r.RoundRect(5.5f + col * 4.5f, 13 + row * 4, 8 + col * 4.5f, 15.5f + row * 4, 0.5f, 0x9A9A9A);
  r.Circle(23, 23, 7.5f, 0xFFFFFF);
  r.Ring(23, 23, 6.3f, 2, 0x2F6FC4);
  r.Line(23, 23, 23, 18.8f, 1.6f, 0x333333);
  r.Line(23, 23, 26, 24.5f, 1.6f, 0x333333);
  return r.Take();
}

// A magnifying glass.
platform::Image Preview() {
  Raster r(32);
  r.Circle(13, 13, 8.5f, 0xBFE3F7, 0.8f);
  r.Ring(13, 13, 8.5f, 3, 0x24527A);
  r.Line(19.5f, 19.5f, 27.5f, 27.5f, 5, 0x5B4636);
  r.Circle(10.5f, 10, 2.2f, 0xFFFFFF, 0.8f);
  return r.Take();
}

// An opened folder.
platform::Image OpenFolder() {
  Raster r(16);
  r.Polygon({{1, 3}, {6, 3}, {7.5f, 4.5f}, {13, 4.5f}, {13, 13.5f}, {1, 13.5f}}, 0x9C6B12);
  r.Polygon({{1.8f, 4}, {5.7f, 4}, {7.2f, 5.5f}, {12.2f, 5.5f}, {12.2f, 12.8f}, {1.8f, 12.8f}}, 0xE8B84A);
  r.Polygon({{3.5f, 7.5f}, {15.5f, 7.5f}, {13, 13.5f}, {1, 13.5f}}, 0x9C6B12);
  r.Polygon({{4.1f, 8.2f}, {14.4f, 8.2f}, {12.5f, 12.8f}, {2.1f, 12.8f}}, 0xF7D681);
  return r.Take();
}

// A diskette.
platform::Image Diskette() {
  Raster r(16);
  r.RoundRect(1.5f, 1.5f, 14.5f, 14.5f, 1, 0x1F4F8A);
  r.RoundRect(4, 1.5f, 12, 6.5f, 0.3f, 0xE6E6E6);
  r.RoundRect(9.5f, 2.3f, 11, 5.7f, 0.2f, 0x1F4F8A);
  r.RoundRect(3.5f, 8.5f, 12.5f, 14.5f, 0.5f, 0xFFFFFF);
  r.Line(5, 10.5f, 11, 10.5f, 0.8f, 0x9A9A9A);
  r.Line(5, 12.5f, 11, 12.5f, 0.8f, 0x9A9A9A);
  return r.Take();
}

}  // namespace

ImageList ButtonPictures() {
  ImageList list(16);
  list.Add(OpenFolder());
  list.Add(Diskette());
  return list;
}

bool ImageList::Add(platform::Image image) {
  if (image.width != size_ || image.height != size_ ||
      image.pixels.size() != static_cast<std::size_t>(size_ * size_))
    return false;
  images_.push_back(std::move(image));
  return true;
}

const platform::Image* ImageList::At(int32_t index) const {
  return index >= 0 && index < Count() ? &images_[static_cast<std::size_t>(index)] : nullptr;
}

ImageList NavBarPictures() {
  ImageList list(32);
  list.Add(Requests());
  list.Add(DataPacket());
  list.Add(Translation());
  list.Add(Filter());
  list.Add(Parsing());
  list.Add(Format());
  list.Add(Preview());
  return list;
}

}  // namespace vorlane::ui::forms
