#include "canvas.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "backend_support.h"

namespace kit {
namespace {

std::array<std::uint32_t, kScreenWidth * kScreenHeight> canvas{};
// Rows still owed the black of the last ClearDrawTarget. Every frame clears the canvas and then, on most
// screens, covers it with opaque full-width lane rows: clearing a row only when something draws on it
// without covering it saves a whole-frame pass. Reading the canvas settles every owed row first.
std::array<bool, kScreenHeight> row_owes_clear{};
BlendMode blend_mode = BlendMode::None;
int blend_param = 255;

// Row y for drawing on: cleared first if it still owes the clear.
std::uint32_t* Row(int y) {
  std::uint32_t* row = &canvas[static_cast<std::size_t>(y) * kScreenWidth];
  if (row_owes_clear[y]) {
    std::fill_n(row, kScreenWidth, 0xFF000000u);
    row_owes_clear[y] = false;
  }
  return row;
}

// Row y for a write that covers all of it with opaque pixels: whatever it held does not matter.
std::uint32_t* RowToCover(int y) {
  row_owes_clear[y] = false;
  return &canvas[static_cast<std::size_t>(y) * kScreenWidth];
}

constexpr std::uint32_t Channel(std::uint32_t argb, int shift) { return (argb >> shift) & 0xFFu; }

// source * a / 255 + screen * (255 - a) / 255, per channel, truncated; the result is always opaque.
inline std::uint32_t Mix(std::uint32_t source, std::uint32_t screen, std::uint32_t a) {
  const std::uint32_t rest = 255u - a;
  const std::uint32_t r = (Channel(source, 16) * a + Channel(screen, 16) * rest) / 255u;
  const std::uint32_t g = (Channel(source, 8) * a + Channel(screen, 8) * rest) / 255u;
  const std::uint32_t b = (Channel(source, 0) * a + Channel(screen, 0) * rest) / 255u;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// A colour laid over the screen with weight a, as one addend per byte of a canvas pixel in memory order:
// colour channel * a for red, green and blue, and 255 * a for the alpha byte, so that an opaque screen
// byte (255) gives (255 * (255 - a) + 255 * a) / 255 = 255 and every byte takes the same formula.
// The byte order is read from memory, so it holds whatever the machine's endianness.
std::array<std::uint16_t, 4> BytePattern(std::uint32_t colour, std::uint32_t a) {
  const std::uint32_t value = (colour & 0x00FFFFFFu) | 0xFF000000u;
  std::uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  std::array<std::uint16_t, 4> add{};
  for (int i = 0; i < 4; ++i) add[i] = static_cast<std::uint16_t>(bytes[i] * a);
  return add;
}

// Eight 16-bit lanes in the compilers' generic vector type: each target gets its own vector instructions
// (SSE2, NEON, WebAssembly SIMD) or plain scalar code where it has none, with the same results. Unlike
// plain integers, its arithmetic stays 16 bits wide, which is what lets the WebAssembly build vectorise.
using Lanes = std::uint16_t __attribute__((vector_size(16)));

// x / 255 rounded down for every blend sum x up to 255 * 255, by shifts and adds: WebAssembly has no
// vector multiply-high, which a division by a constant needs. Taken by reference: vector values passed to
// a function would change the calling convention on targets without vector registers.
template <typename T>
inline void DivideBy255(T& x) {
  x = static_cast<T>((x + (x >> 8) + 1) >> 8);
}

// Which byte of a 16-bit lane in memory holds its low half: 0 on a little-endian machine.
int LowByteOffset() {
  const std::uint16_t one = 1;
  std::uint8_t bytes[2];
  std::memcpy(bytes, &one, 2);
  return bytes[0] == 1 ? 0 : 1;
}

// byte = (add + byte * rest) / 255 over `count` bytes (a whole number of pixels), with add repeating
// every four bytes. Sixteen bytes at a time as eight lanes: the low bytes and the high bytes of the lanes
// are blended apart, each in 16 bits, and put back together.
void BlendBytes(std::uint8_t* bytes, std::size_t count, const std::array<std::uint16_t, 4>& add,
                std::uint32_t rest) {
  const int low = LowByteOffset();
  Lanes add_low, add_high;
  for (int k = 0; k < 8; ++k) {
    add_low[k] = add[(2 * k + low) % 4];
    add_high[k] = add[(2 * k + 1 - low) % 4];
  }
  const auto r = static_cast<std::uint16_t>(rest);
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    Lanes lanes;
    std::memcpy(&lanes, bytes + i, 16);
    Lanes low_bytes = (lanes & 0xFF) * r + add_low;
    Lanes high_bytes = (lanes >> 8) * r + add_high;
    DivideBy255(low_bytes);
    DivideBy255(high_bytes);
    lanes = low_bytes | (high_bytes << 8);
    std::memcpy(bytes + i, &lanes, 16);
  }
  for (; i < count; ++i) {
    auto value = static_cast<std::uint32_t>(bytes[i] * r + add[i % 4]);
    DivideBy255(value);
    bytes[i] = static_cast<std::uint8_t>(value);
  }
}

// The weight a source pixel gets: its own alpha scaled by the global alpha-blend parameter.
inline std::uint32_t Weight(std::uint32_t pixel_alpha) {
  if (blend_mode == BlendMode::None) return pixel_alpha;
  return pixel_alpha * static_cast<std::uint32_t>(blend_param) / 255u;
}

}  // namespace

const std::uint32_t* CanvasPixels() {
  for (int y = 0; y < kScreenHeight; ++y) Row(y);
  return canvas.data();
}

void SelectBackBuffer() {}  // The back buffer is the only draw target the kit offers.

void ClearDrawTarget() { row_owes_clear.fill(true); }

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
  std::uint32_t& screen = Row(y)[x];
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
    const bool whole_rows = x1 == 0 && x2 == kScreenWidth;
    for (int y = y1; y < y2; ++y)
      std::fill_n((whole_rows ? RowToCover(y) : Row(y)) + x1, x2 - x1, colour | 0xFF000000u);
    return;
  }
  // One colour over the screen, row by row as plain bytes (see BlendBytes).
  const std::array<std::uint16_t, 4> add = BytePattern(colour, a);
  if (x1 == 0 && x2 == kScreenWidth) {  // Whole rows lie end to end: one run.
    for (int y = y1; y < y2; ++y) Row(y);
    BlendBytes(reinterpret_cast<std::uint8_t*>(&canvas[static_cast<std::size_t>(y1) * kScreenWidth]),
               std::size_t(y2 - y1) * kScreenWidth * 4, add, 255u - a);
    return;
  }
  for (int y = y1; y < y2; ++y)
    BlendBytes(reinterpret_cast<std::uint8_t*>(Row(y) + x1), std::size_t(x2 - x1) * 4, add,
               255u - a);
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
    // A row drawn opaque from edge to edge covers the whole canvas row and needs no clear first.
    const bool spans_row = x + col_first == 0 && x + col_last == kScreenWidth;
    const bool covers = opaque_mode && spans_row &&
                        (!use_alpha || (rows_begin[r + 1] - rows_begin[r] == 1 && spans[rows_begin[r]].opaque &&
                                        spans[rows_begin[r]].start <= col_first &&
                                        spans[rows_begin[r]].start + spans[rows_begin[r]].length >= col_last));
    std::uint32_t* row = covers ? RowToCover(y + r) : Row(y + r);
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
