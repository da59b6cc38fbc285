// Pictures drawn in code and kept in image lists, so the module carries no
// bitmap files: a small anti-aliased rasteriser and the pictures of the
// options dialog's side bar.
//
//   ui::forms::ImageList images = ui::NavBarPictures();   // 32 x 32, NavPicture order
//   const platform::Image* filter = images.At(static_cast<int>(ui::NavPicture::Filter));
#pragma once

#include <cstdint>
#include <vector>

#include "platform/widgets.h"

namespace vorlane::ui::forms {

// Square pictures of one size.
class ImageList {
 public:
  explicit ImageList(int32_t size) : size_(size) {}
  int32_t Size() const { return size_; }
  int32_t Count() const { return static_cast<int32_t>(images_.size()); }
  // Pictures of another size are refused (false).
  bool Add(platform::Image image);
  // Null when the index names no picture.
  const platform::Image* At(int32_t index) const;

 private:
  int32_t size_;
  std::vector<platform::Image> images_;
};

// The side bar's pictures, in image-list order.
enum class NavPicture { Requests, DataPacket, Translation, Filter, Parsing, Format, Preview };
inline constexpr int32_t kNavPictureCount = 7;
ImageList NavBarPictures();

// 16 x 16 pictures of the file buttons, in image-list order.
enum class ButtonPicture { Open, Save };
ImageList ButtonPictures();

}  // namespace vorlane::ui::forms
