// The committed art loads through the kit at the sizes the game draws it with.
#include <gtest/gtest.h>

#include <filesystem>

#include "backend_support.h"
#include "kit.h"

namespace {

// Loads four images from the source tree and checks their sizes, then cuts the effect sheet into
// 16 tiles and checks each one.
TEST(Assets, ImagesLoadWithTheirSizes) {
  const std::filesystem::path dir = std::filesystem::path(SOURCE_DIR) / "assets";
  struct Case { const char* path; int max_w; int max_h; bool exact; };
  const Case cases[] = {{"img/lane.png", 640, 120, true},
                        {"img/salmon.png", 64, 48, false},
                        {"img/Logo.bmp", 640, 480, false},
                        {"img/close.bmp", 360, 260, false}};
  for (const auto& c : cases) {
    const int handle = kit::LoadImage((dir / c.path).string().c_str());
    int w = 0, h = 0;
    ASSERT_TRUE(kit::ImageSize(handle, &w, &h)) << c.path;
    // Only the lane must match exactly; the others may be smaller, so just the upper limits below
    // bind them.
    if (c.exact) {
      EXPECT_EQ(w, c.max_w) << c.path;
      EXPECT_EQ(h, c.max_h) << c.path;
    }
    EXPECT_LE(w, c.max_w) << c.path;
    EXPECT_LE(h, c.max_h) << c.path;
  }
  int frames[16];
  // frames is uninitialised until the sheet load fills it, so ASSERT ends the test on failure
  // before the loop reads it.
  ASSERT_EQ(kit::LoadImageSheet((dir / "img/Effect.bmp").string().c_str(), 16, 8, 2, 64, 48, frames), 0);
  for (int handle : frames) {
    int w = 0, h = 0;
    ASSERT_TRUE(kit::ImageSize(handle, &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
  }
  kit::ReleaseImages();
}

}  // namespace
