// The drawn pictures of the side bar and the image list that holds them.
#include "ui/forms/pictures.h"

#include <gtest/gtest.h>

#include <set>

namespace vorlane::ui::forms {
namespace {

TEST(UiPicturesTest, EveryNavigationPictureIsDrawnAndDistinct) {
  ImageList list = NavBarPictures();
  ASSERT_EQ(list.Count(), kNavPictureCount);
  std::set<std::vector<uint32_t>> different;
  for (int i = 0; i < list.Count(); ++i) {
    const platform::Image* img = list.At(i);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->width, 32);
    ASSERT_EQ(img->height, 32);
    int opaque = 0, partial = 0;
    bool premultiplied = true;
    for (uint32_t p : img->pixels) {
      uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      opaque += a == 255;
      partial += a > 0 && a < 255;
      premultiplied = premultiplied && r <= a && g <= a && b <= a;
    }
    EXPECT_GT(opaque, 150) << "picture " << i << " has a body";
    EXPECT_GT(partial, 0) << "picture " << i << " has smoothed edges";
    EXPECT_LT(opaque, 32 * 32 - 100) << "picture " << i << " leaves a transparent background";
    EXPECT_TRUE(premultiplied) << "picture " << i;
    different.insert(img->pixels);
  }
  EXPECT_EQ(different.size(), static_cast<std::size_t>(kNavPictureCount));
}

TEST(UiPicturesTest, AnImageListHoldsOneSizeOnly) {
  ImageList list(32);
  EXPECT_FALSE(list.Add(platform::Image{16, 16, std::vector<uint32_t>(256)}));
  EXPECT_FALSE(list.Add(platform::Image{32, 32, std::vector<uint32_t>(10)}));
  EXPECT_TRUE(list.Add(platform::Image{32, 32, std::vector<uint32_t>(1024)}));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.At(-1), nullptr);
  EXPECT_EQ(list.At(1), nullptr);
}

}  // namespace
}  // namespace vorlane::ui::forms
