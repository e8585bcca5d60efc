// The one rule for showing the canvas on a larger screen: which scale, where, how it is drawn, and how a
// pointer position comes back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "presentation.h"

namespace {

struct Case {
  int room_w, room_h;
  int whole;               // Nearest-neighbour enlargement.
  int x, y, width, height;  // The picture.
  bool exact;              // Nothing smoothed.
};

// Common screens and windows; below 75 % of the limiting side a whole scale gives way to the fitting size.
const Case kCases[] = {
    {640, 480, 1, 0, 0, 640, 480, true},             // The 1:1 window.
    {1280, 960, 2, 0, 0, 1280, 960, true},           // The doubled window.
    {800, 600, 1, 80, 60, 640, 480, true},           // Whole 1 fills 80 %.
    {1366, 768, 2, 171, 0, 1024, 768, false},        // Whole 1 would fill 62.5 % of the height.
    {1280, 800, 2, 107, 0, 1066, 800, false},
    {1024, 768, 2, 0, 0, 1024, 768, false},
    {1600, 900, 2, 200, 0, 1200, 900, false},
    {1920, 1080, 2, 320, 60, 1280, 960, true},       // Whole 2 fills 89 %.
    {1600, 1200, 2, 160, 120, 1280, 960, true},
    {2560, 1440, 3, 320, 0, 1920, 1440, true},
    {3840, 2160, 4, 640, 120, 2560, 1920, true},
    {1280, 1024, 2, 0, 32, 1280, 960, true},         // The width limits.
    {1000, 1000, 2, 0, 125, 1000, 750, false},
    {320, 240, 1, 0, 0, 320, 240, false},            // Smaller than the canvas: reduced to fit.
};

TEST(Presentation, ScaleAndRectangleForEachScreen) {
  for (const Case& c : kCases) {
    const kit::Presentation p = kit::PresentationFor(c.room_w, c.room_h);
    EXPECT_EQ((std::vector<int>{p.whole, p.x, p.y, p.width, p.height}),
              (std::vector<int>{c.whole, c.x, c.y, c.width, c.height}))
        << c.room_w << "x" << c.room_h;
    EXPECT_EQ(p.Exact(), c.exact) << c.room_w << "x" << c.room_h;
  }
  const kit::Presentation none = kit::PresentationFor(0, 768);
  EXPECT_EQ(none.width * none.height, 0);
}

// Every room pixel of the picture maps to the canvas pixel drawn there, across its whole width and
// height, and the bars beside it fall outside the canvas (rooms at least the canvas's size).
TEST(Presentation, PositionsMapThroughThePicture) {
  for (const Case& c : kCases) {
    const kit::Presentation p = kit::PresentationFor(c.room_w, c.room_h);
    if (p.width < 640) continue;
    int x = 0, y = 0;
    kit::RoomToCanvas(p, p.x, p.y, &x, &y);
    EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({0, 0})) << c.room_w << "x" << c.room_h;
    kit::RoomToCanvas(p, p.x + p.width - 1, p.y + p.height - 1, &x, &y);
    EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({639, 479})) << c.room_w << "x" << c.room_h;
    kit::RoomToCanvas(p, p.x - 1, p.y - 1, &x, &y);
    EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({-1, -1})) << c.room_w << "x" << c.room_h;
    kit::RoomToCanvas(p, p.x + p.width, p.y + p.height, &x, &y);
    EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({640, 480})) << c.room_w << "x" << c.room_h;
  }
  // 1366 x 768: canvas pixel 100 covers picture columns 160 to 161.6, so room column 171 + 161 is still it.
  const kit::Presentation p = kit::PresentationFor(1366, 768);
  int x = 0;
  kit::RoomToCanvas(p, 171 + 161, 0, &x, nullptr);
  EXPECT_EQ(x, 100);
  kit::RoomToCanvas(p, 171 + 162, 0, &x, nullptr);
  EXPECT_EQ(x, 101);
}

std::vector<std::uint32_t> RandomCanvas() {
  std::vector<std::uint32_t> canvas(640 * 480);
  std::uint32_t state = 12345;
  for (std::uint32_t& pixel : canvas) {
    state = state * 1664525u + 1013904223u;
    pixel = 0xFF000000u | (state >> 8);
  }
  return canvas;
}

// What the picture should be, worked out the long way: the canvas enlarged by nearest neighbour into a
// buffer of its own, then sampled bilinearly in floating point at each picture pixel's centre.
std::vector<std::uint32_t> Reference(const kit::Presentation& p, const std::vector<std::uint32_t>& canvas) {
  const int big_w = 640 * p.whole, big_h = 480 * p.whole;
  std::vector<std::uint32_t> big(std::size_t(big_w) * big_h);
  for (int y = 0; y < big_h; ++y)
    for (int x = 0; x < big_w; ++x) big[std::size_t(y) * big_w + x] = canvas[(y / p.whole) * 640 + x / p.whole];
  std::vector<std::uint32_t> out(std::size_t(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) {
    const double v = std::max(0.0, (y + 0.5) * big_h / p.height - 0.5);
    const int y0 = std::min(int(v), big_h - 1), y1 = std::min(y0 + 1, big_h - 1);
    const double fy = v - y0;
    for (int x = 0; x < p.width; ++x) {
      const double u = std::max(0.0, (x + 0.5) * big_w / p.width - 0.5);
      const int x0 = std::min(int(u), big_w - 1), x1 = std::min(x0 + 1, big_w - 1);
      const double fx = u - x0;
      std::uint32_t pixel = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        auto at = [&](int bx, int by) { return double((big[std::size_t(by) * big_w + bx] >> shift) & 0xFF); };
        const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
        const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
        pixel |= std::uint32_t(std::lround(top * (1 - fy) + bottom * fy)) << shift;
      }
      out[std::size_t(y) * p.width + x] = pixel;
    }
  }
  return out;
}

int WorstChannelDifference(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return worst;
}

// Drawn into a larger buffer at the picture's place, as a screen is: the picture is the sharp-bilinear
// reference (within rounding), whole scales are exact squares, and nothing is written outside it.
TEST(Presentation, TheScalerDrawsTheSharpEnlargementSmoothlyReduced) {
  const std::vector<std::uint32_t> canvas = RandomCanvas();
  kit::SharpScaler scaler;
  for (auto [room_w, room_h] : {std::pair{1366, 768}, {1280, 800}, {1920, 1080}, {640, 480}, {320, 240}, {1366, 768}}) {
    const kit::Presentation p = kit::PresentationFor(room_w, room_h);
    const int pitch = room_w + 7;
    constexpr std::uint32_t kUntouched = 0x12345678u;
    std::vector<std::uint32_t> room(std::size_t(pitch) * (room_h + 1), kUntouched);
    scaler.Draw(p, canvas.data(), room.data() + std::size_t(p.y) * pitch + p.x, pitch);
    const std::vector<std::uint32_t> expected = Reference(p, canvas);
    int worst = 0, outside = 0;
    long long inexact = 0;
    for (int y = 0; y <= room_h; ++y)
      for (int x = 0; x < pitch; ++x) {
        const std::uint32_t got = room[std::size_t(y) * pitch + x];
        const bool inside = x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
        if (!inside) {
          outside += got != kUntouched;
          continue;
        }
        const std::uint32_t want = expected[std::size_t(y - p.y) * p.width + (x - p.x)];
        worst = std::max(worst, WorstChannelDifference(got, want));
        inexact += got != want;
      }
    EXPECT_EQ(outside, 0) << room_w << "x" << room_h;
    EXPECT_LE(worst, 1) << room_w << "x" << room_h;
    if (p.Exact()) {
      EXPECT_EQ(inexact, 0) << room_w << "x" << room_h;
    }
  }
}

// Sharp, not blurred: in the 1024 x 768 picture a lone white canvas pixel on black keeps a pure white
// core, and its light reaches no further than one picture pixel beyond its own 1.6-pixel square.
TEST(Presentation, APixelStaysCrispWhenReduced) {
  std::vector<std::uint32_t> canvas(640 * 480, 0xFF000000u);
  canvas[200 * 640 + 300] = 0xFFFFFFFFu;
  const kit::Presentation p = kit::PresentationFor(1366, 768);
  std::vector<std::uint32_t> picture(std::size_t(p.width) * p.height);
  kit::SharpScaler().Draw(p, canvas.data(), picture.data(), p.width);
  // Canvas pixel 300 spans picture columns 480 to 481.6; row 200 spans 320 to 321.6.
  EXPECT_EQ(picture[std::size_t(320) * p.width + 480], 0xFFFFFFFFu);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const bool near = x >= 479 && x <= 482 && y >= 319 && y <= 322;
      if (!near) {
        ASSERT_EQ(picture[std::size_t(y) * p.width + x], 0xFF000000u) << x << "," << y;
      }
    }
}

}  // namespace
