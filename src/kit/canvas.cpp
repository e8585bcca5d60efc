#include "canvas.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "backend_support.h"

namespace kit {
namespace {

std::array<std::uint32_t, kScreenWidth * kScreenHeight> canvas{};
BlendMode blend_mode = BlendMode::None;
int blend_param = 255;

constexpr std::uint32_t Channel(std::uint32_t argb, int shift) { return (argb >> shift) & 0xFFu; }

// source * a / 255 + screen * (255 - a) / 255, per channel, truncated; the result is always opaque.
inline std::uint32_t Mix(std::uint32_t source, std::uint32_t screen, std::uint32_t a) {
  const std::uint32_t rest = 255u - a;
  const std::uint32_t r = (Channel(source, 16) * a + Channel(screen, 16) * rest) / 255u;
  const std::uint32_t g = (Channel(source, 8) * a + Channel(screen, 8) * rest) / 255u;
  const std::uint32_t b = (Channel(source, 0) * a + Channel(screen, 0) * rest) / 255u;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The weight a source pixel gets: its own alpha scaled by the global alpha-blend parameter.
inline std::uint32_t Weight(std::uint32_t pixel_alpha) {
  if (blend_mode == BlendMode::None) return pixel_alpha;
  return pixel_alpha * static_cast<std::uint32_t>(blend_param) / 255u;
}

}  // namespace

const std::uint32_t* CanvasPixels() { return canvas.data(); }

void SelectBackBuffer() {}  // The back buffer is the only draw target the kit offers.

void ClearDrawTarget() { canvas.fill(0xFF000000u); }

Colour PackColour(int red, int green, int blue) {
  auto clamp = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
  return 0xFF000000u + clamp(red) * 65536u + clamp(green) * 256u + clamp(blue);
}

void SetBlendMode(BlendMode mode, int param) {
  blend_mode = mode;
  blend_param = std::clamp(param, 0, 255);
}

void PlotPixel(int x, int y, Colour colour) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return;
  std::uint32_t& screen = canvas[y * kScreenWidth + x];
  const std::uint32_t a = Weight(255);
  screen = a == 255 ? (colour | 0xFF000000u) : Mix(colour, screen, a);
}

void FillRect(int x1, int y1, int x2, int y2, Colour colour, bool filled) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kScreenWidth);
  y2 = std::min(y2, kScreenHeight);
  if (x1 >= x2 || y1 >= y2) return;
  const std::uint32_t a = Weight(255);
  if (!filled) {  // The outline of the same rectangle, one pixel wide.
    for (int x = x1; x < x2; ++x) PlotPixel(x, y1, colour), PlotPixel(x, y2 - 1, colour);
    for (int y = y1 + 1; y < y2 - 1; ++y) PlotPixel(x1, y, colour), PlotPixel(x2 - 1, y, colour);
    return;
  }
  if (a == 255) {
    for (int y = y1; y < y2; ++y) std::fill_n(&canvas[y * kScreenWidth + x1], x2 - x1, colour | 0xFF000000u);
    return;
  }
  // One colour over the screen: each channel's result depends only on the screen's byte, so tabulate it.
  std::array<std::array<std::uint8_t, 256>, 3> table;
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t source = Channel(colour, 16 - 8 * c) * a;
    for (std::uint32_t screen = 0; screen < 256; ++screen) table[c][screen] = (source + screen * (255u - a)) / 255u;
  }
  for (int y = y1; y < y2; ++y) {
    std::uint32_t* row = &canvas[y * kScreenWidth];
    for (int x = x1; x < x2; ++x) {
      const std::uint32_t s = row[x];
      row[x] = 0xFF000000u | (std::uint32_t{table[0][Channel(s, 16)]} << 16) |
               (std::uint32_t{table[1][Channel(s, 8)]} << 8) | table[2][Channel(s, 0)];
    }
  }
}

void BlitImage(int x, int y, int width, int height, const std::uint32_t* pixels, const Span* spans,
               const std::uint32_t* rows_begin, bool use_alpha) {
  const int row_first = std::max(0, -y);
  const int row_last = std::min(height, kScreenHeight - y);  // exclusive
  const int col_first = std::max(0, -x);
  const int col_last = std::min(width, kScreenWidth - x);  // exclusive
  if (row_first >= row_last || col_first >= col_last) return;
  const bool opaque_mode = Weight(255) == 255;

  for (int r = row_first; r < row_last; ++r) {
    const std::uint32_t* source = pixels + static_cast<std::size_t>(r) * width;
    // Canvas column x + c for image column c: the image's left edge may lie left of the canvas, so the
    // row is reached from its own start, never through a pointer to before it.
    std::uint32_t* row = &canvas[(y + r) * kScreenWidth];
    if (!use_alpha) {
      for (int c = col_first; c < col_last; ++c)
        row[x + c] = opaque_mode ? (source[c] | 0xFF000000u) : Mix(source[c], row[x + c], Weight(255));
      continue;
    }
    for (std::uint32_t s = rows_begin[r]; s < rows_begin[r + 1]; ++s) {
      const int begin = std::max<int>(spans[s].start, col_first);
      const int end = std::min<int>(spans[s].start + spans[s].length, col_last);
      if (begin >= end) continue;
      if (spans[s].opaque && opaque_mode) {
        std::memcpy(row + x + begin, source + begin, sizeof(std::uint32_t) * (end - begin));
        continue;
      }
      for (int c = begin; c < end; ++c) row[x + c] = Mix(source[c], row[x + c], Weight(source[c] >> 24));
    }
  }
}

}  // namespace kit
