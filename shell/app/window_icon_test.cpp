#include "app/window_icon.h"

#include <gtest/gtest.h>

namespace sagewell::app {
namespace {

// The built-in icon is a real picture: opaque pixels in the middle,
// transparent corners, more than one colour.
TEST(WindowIcon, IsA16PixelRgbaPicture) {
  EXPECT_EQ(kWindowIconRgba.size(), 1024u);
  const auto pixel = [](int x, int y) { return &kWindowIconRgba[(y * kWindowIconSize + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "corner should be transparent (rounded icon)";
  EXPECT_GT(pixel(8, 8)[3], 200) << "centre should be opaque";
  int opaque = 0;
  bool varied = false;
  for (int y = 0; y < kWindowIconSize; ++y) {
    for (int x = 0; x < kWindowIconSize; ++x) {
      opaque += pixel(x, y)[3] > 128;
      varied = varied || pixel(x, y)[0] != pixel(8, 8)[0] || pixel(x, y)[1] != pixel(8, 8)[1];
    }
  }
  EXPECT_GT(opaque, 150);
  EXPECT_TRUE(varied);
}

}  // namespace
}  // namespace sagewell::app
