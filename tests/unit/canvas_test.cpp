// The shared canvas: blending, clipping, image loading and sheets.
#include <gtest/gtest.h>

#include <fstream>

#include <stb/stb_image_write.h>

#include "backend_support.h"
#include "canvas.h"
#include "fixture.h"
#include "kit.h"

namespace {

std::uint32_t Pixel(int x, int y) { return kit::CanvasPixels()[y * kit::kScreenWidth + x]; }

class Canvas : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::ClearDrawTarget();
    kit::SetBlendMode(kit::BlendMode::None, 255);
  }
  void TearDown() override { kit::ReleaseImages(); }
  fixture::AssetFolder folder;
};

void WriteBytes(const char* path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST_F(Canvas, PackedColoursAndFillEdges) {
  EXPECT_EQ(kit::PackColour(0, 0, 0), 0xFF000000u);
  EXPECT_EQ(kit::PackColour(255, 255, 255), 0xFFFFFFFFu);
  EXPECT_EQ(kit::PackColour(1, 2, 3), 0xFF010203u);
  kit::FillRect(10, 20, 30, 25, 0xFFFFFFFFu, true);
  EXPECT_EQ(Pixel(10, 20), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(29, 24), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(30, 24), 0xFF000000u);  // x2 and y2 are outside.
  EXPECT_EQ(Pixel(29, 25), 0xFF000000u);
  EXPECT_EQ(Pixel(9, 20), 0xFF000000u);
  kit::FillRect(-50, -50, 10000, 10000, 0xFF102030u, true);  // Clipped, not wrapped.
  EXPECT_EQ(Pixel(639, 479), 0xFF102030u);
}

TEST_F(Canvas, AlphaBlendMixesByParameter) {
  struct Case { int param; std::uint32_t screen; std::uint32_t colour; std::uint32_t expected; };
  const Case cases[] = {
      {128, 0xFFFFFFFFu, 0xFF000000u, 0xFF7F7F7Fu},  // The dimming box: 127/255 of the brightness.
      {128, 0xFF644020u, 0xFF000000u, 0xFF311F0Fu},
      {255, 0xFF123456u, 0xFF000000u, 0xFF000000u},
      {0, 0xFF123456u, 0xFFFFFFFFu, 0xFF123456u},
      {128, 0xFF000000u, 0xFFFFFFFFu, 0xFF808080u}};
  for (const auto& c : cases) {
    kit::SetBlendMode(kit::BlendMode::None, 255);
    kit::FillRect(0, 0, 4, 4, c.screen, true);
    kit::SetBlendMode(kit::BlendMode::Alpha, c.param);
    kit::FillRect(0, 0, 4, 4, c.colour, true);
    EXPECT_EQ(Pixel(2, 2), c.expected) << "param " << c.param;
  }
}

// The translucent fill against the blending formula for every screen byte value, over whole rows (one run
// through memory) and over a part of rows whose length is no multiple of the blender's 16-byte blocks.
TEST_F(Canvas, TranslucentFillFollowsTheFormulaForEveryByte) {
  auto expect = [](std::uint32_t colour, std::uint32_t screen, std::uint32_t a) {
    std::uint32_t out = 0xFF000000u;
    for (int shift : {16, 8, 0})
      out |= (((colour >> shift & 0xFFu) * a + (screen >> shift & 0xFFu) * (255u - a)) / 255u) << shift;
    return out;
  };
  auto pattern = [](int x, int y) { return kit::PackColour(x & 255, (x + 3 * y) & 255, (255 - x + y) & 255); };
  for (int param : {1, 64, 128, 200, 254}) {
    for (std::uint32_t colour : {0xFF000000u, 0xFF3A7BC1u, 0xFFFFFFFFu}) {
      kit::SetBlendMode(kit::BlendMode::None, 255);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < kit::kScreenWidth; ++x) kit::PlotPixel(x, y, pattern(x, y));
      kit::SetBlendMode(kit::BlendMode::Alpha, param);
      kit::FillRect(0, 0, kit::kScreenWidth, 2, colour, true);
      kit::FillRect(3, 2, kit::kScreenWidth - 6, 4, colour, true);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < kit::kScreenWidth; ++x) {
          const bool inside = y < 2 || (x >= 3 && x < kit::kScreenWidth - 6);
          const std::uint32_t want = inside ? expect(colour, pattern(x, y), std::uint32_t(param)) : pattern(x, y);
          ASSERT_EQ(Pixel(x, y), want) << "param " << param << " colour " << colour << " at " << x << "," << y;
        }
    }
  }
}

// A cleared canvas is black wherever the next frame does not draw, whatever the frame before held and
// whichever way the next one draws (covering whole rows, blending, single pixels).
TEST_F(Canvas, ClearHoldsWhereverTheNextFrameDoesNotDraw) {
  kit::FillRect(0, 0, kit::kScreenWidth, kit::kScreenHeight, 0xFFFFFFFFu, true);
  kit::ClearDrawTarget();
  kit::PlotPixel(5, 5, 0xFFFF0000u);
  kit::FillRect(0, 100, kit::kScreenWidth, 101, 0xFF00FF00u, true);
  kit::SetBlendMode(kit::BlendMode::Alpha, 128);
  kit::FillRect(10, 200, 20, 201, 0xFF000000u, true);
  kit::FillRect(0, 300, kit::kScreenWidth, 302, 0xFF000000u, true);
  kit::SetBlendMode(kit::BlendMode::None, 255);
  int lit = 0;
  for (int y = 0; y < kit::kScreenHeight; ++y)
    for (int x = 0; x < kit::kScreenWidth; ++x) lit += Pixel(x, y) != 0xFF000000u;
  EXPECT_EQ(lit, 1 + kit::kScreenWidth);
  EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(Pixel(320, 100), 0xFF00FF00u);
}

TEST_F(Canvas, ImagesKeepAlphaOrKeyOutBlack) {
  const int salmon = kit::LoadImage("img/salmon.png");
  const int sign = kit::LoadImage("img/close.bmp");
  ASSERT_GT(salmon, 0);
  ASSERT_GT(sign, 0);
  kit::FillRect(0, 0, 640, 480, 0xFF204060u, true);
  kit::DrawImage(0, 0, salmon, true);
  EXPECT_EQ(Pixel(32, 24), fixture::kSalmonCentre);
  EXPECT_EQ(Pixel(0, 0), 0xFF204060u);  // Fully transparent corner.
  // The soft rim: white at alpha 128 over the background.
  const std::uint32_t rim = Pixel(1, 24);
  EXPECT_NE(rim, 0xFF204060u);
  EXPECT_NE(rim, 0xFFF0F0F0u);
  kit::DrawImage(300, 300, sign, true);
  EXPECT_EQ(Pixel(300, 300), 0xFF8A5A2Au);
  EXPECT_EQ(Pixel(300 + 50, 300 + 30), 0xFF204060u);  // Exact black in a BMP is left out.
  kit::DrawImage(300, 300, sign, false);
  EXPECT_EQ(Pixel(300 + 50, 300 + 30), 0xFF000000u);  // Unless transparency is off.
}

TEST_F(Canvas, ImagesClipAtEveryEdge) {
  const int salmon = kit::LoadImage("img/salmon.png");
  struct Case { int x; int y; };
  const Case cases[] = {{640, 16}, {-30, 16}, {-64, 0}, {600, 460}, {-5000, -5000}, {5000, 5000}, {0, -47}};
  for (const auto& c : cases) kit::DrawImage(c.x, c.y, salmon, true);
  // x = -30: columns 0..33 of the screen show columns 30..63 of the plate; its centre lands at 2.
  EXPECT_EQ(Pixel(2, 16 + 24), fixture::kSalmonCentre);
  EXPECT_EQ(Pixel(639, 16 + 24), 0xFF000000u);  // x = 640 draws nothing, and nothing wrapped to column 0.
  EXPECT_EQ(Pixel(632, 479), fixture::kSalmonCentre);
}

TEST_F(Canvas, BadImagesAndHandlesDrawNothing) {
  WriteBytes("img/garbage.png", std::string("\x89PNG\r\n\x1a\n") + std::string(100, 'x'));
  WriteBytes("img/text.bmp", "just some text");
  // A PNG header claiming 100000 x 100000 pixels.
  WriteBytes("img/huge.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 29));
  for (const char* path : {"img/missing.png", "img/garbage.png", "img/text.bmp", "img/huge.png", "img", ""})
    EXPECT_EQ(kit::LoadImage(path), -1) << path;
  for (int handle : {-1, 0, 12345}) kit::DrawImage(0, 0, handle, true);
  EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
}

TEST_F(Canvas, JpegLoadsByContentWhateverItsName) {
  const std::vector<unsigned char> grey(16 * 8 * 3, 0xC0);
  ASSERT_NE(stbi_write_jpg("img/photo.png", 16, 8, 3, grey.data(), 95), 0);  // Misnamed on purpose.
  const int photo = kit::LoadImage("img/photo.png");
  ASSERT_GT(photo, 0);
  kit::DrawImage(0, 0, photo, true);
  EXPECT_NEAR(static_cast<int>(Pixel(8, 4) & 0xFF), 0xC0, 2);
  EXPECT_EQ(Pixel(16, 4), 0xFF000000u);
}

TEST_F(Canvas, SheetTilesRowByRowAndFailsWhenATileStartsOutside) {
  int frames[16];
  ASSERT_EQ(kit::LoadImageSheet("img/Effect.bmp", 16, 8, 2, 64, 48, frames), 0);
  for (int k = 0; k < 16; ++k) {
    kit::ClearDrawTarget();
    kit::DrawImage(100, 100, frames[k], true);
    EXPECT_EQ(Pixel(100 + 32, 100 + 24), fixture::EffectTileColour(k)) << "tile " << k;
    EXPECT_EQ(Pixel(100, 100), 0xFF000000u);
  }
  // Tiles of 100 x 60 on a 512 x 96 sheet: the fifth column starts at 400 and is trimmed to 112 wide.
  int trimmed[10];
  ASSERT_EQ(kit::LoadImageSheet("img/Effect.bmp", 10, 5, 2, 100, 60, trimmed), 0);
  // A tile past the right edge, a missing file, a broken file: -1 and every handle draws nothing.
  WriteBytes("img/broken.bmp", "BM broken");
  for (const char* path : {"img/Effect.bmp", "img/none.bmp", "img/broken.bmp"}) {
    int handles[16];
    const int across = std::string(path) == "img/Effect.bmp" ? 16 : 8;
    EXPECT_EQ(kit::LoadImageSheet(path, 16, across, 1, 64, 48, handles), -1) << path;
    kit::ClearDrawTarget();
    for (int h : handles) kit::DrawImage(0, 0, h, true);
    EXPECT_EQ(Pixel(32, 24), 0xFF000000u) << path;
  }
}

}  // namespace
