#include "presentation.h"

#include "kit.h"

#include <algorithm>
#include <cstring>

namespace kit {
namespace {

constexpr int kWidth = kScreenWidth, kHeight = kScreenHeight;

// Rounds towards minus infinity, so positions left of or above the picture stay negative.
long long FloorDivide(long long value, long long by) { return value >= 0 ? value / by : -((-value + by - 1) / by); }

// Channel by channel, `a` weighted 256 - w and `b` weighted w, rounded; opaque.
inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t v = 256 - w;
  const std::uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w + 0x800080u) >> 8) & 0xFF00FFu;
  const std::uint32_t g = (((a & 0xFF00u) * v + (b & 0xFF00u) * w + 0x8000u) >> 8) & 0xFF00u;
  return 0xFF000000u | rb | g;
}

}  // namespace

Presentation PresentationFor(int room_w, int room_h) {
  Presentation p;
  if (room_w <= 0 || room_h <= 0) {
    p.width = p.height = 0;
    return p;
  }
  // The limiting side is the one the canvas reaches first as it grows.
  const bool width_limits = static_cast<long long>(room_w) * kHeight <= static_cast<long long>(room_h) * kWidth;
  const int whole = std::min(room_w / kWidth, room_h / kHeight);
  // A whole scale when it covers at least three quarters of the limiting side.
  const bool fills = whole >= 1 && (width_limits ? 4 * kWidth * whole >= 3 * room_w : 4 * kHeight * whole >= 3 * room_h);
  if (fills) {
    p.whole = whole;
    p.width = kWidth * whole;
    p.height = kHeight * whole;
  } else {
    p.width = width_limits ? room_w : static_cast<int>(static_cast<long long>(room_h) * kWidth / kHeight);
    p.height = width_limits ? static_cast<int>(static_cast<long long>(room_w) * kHeight / kWidth) : room_h;
    p.whole = 1;
    while (kWidth * p.whole < p.width || kHeight * p.whole < p.height) ++p.whole;
  }
  p.x = (room_w - p.width) / 2;
  p.y = (room_h - p.height) / 2;
  return p;
}

void RoomToCanvas(const Presentation& p, int room_x, int room_y, int* x, int* y) {
  if (p.width <= 0 || p.height <= 0) {
    if (x != nullptr) *x = -1;
    if (y != nullptr) *y = -1;
    return;
  }
  if (x != nullptr) *x = static_cast<int>(FloorDivide(static_cast<long long>(room_x - p.x) * kWidth, p.width));
  if (y != nullptr) *y = static_cast<int>(FloorDivide(static_cast<long long>(room_y - p.y) * kHeight, p.height));
}

namespace {

// For each of `out` picture pixels along a side of `in` canvas pixels enlarged `whole` times: the two
// canvas pixels the bilinear sample at its centre falls between, and the weight of the second. Integer
// arithmetic only, so every platform samples alike.
template <typename Tap>
void SampleTable(int out, int in, int whole, std::vector<Tap>& taps) {
  taps.resize(static_cast<std::size_t>(out));
  const long long big = static_cast<long long>(in) * whole;  // Pixels of the whole-scale enlargement.
  for (int i = 0; i < out; ++i) {
    // Centre of picture pixel i in enlargement pixels, minus half a pixel, in units of 1 / (2 out).
    long long at = (2LL * i + 1) * big - out;
    if (at < 0) at = 0;
    long long left = at / (2LL * out);
    long long weight = ((at % (2LL * out)) * 256 + out) / (2LL * out);
    if (weight >= 256) ++left, weight = 0;
    const long long right = std::min(left + 1, big - 1);
    left = std::min(left, big - 1);
    Tap tap{static_cast<int>(left / whole), static_cast<int>(right / whole), static_cast<int>(weight)};
    if (tap.first == tap.second) tap.weight = 0;
    if (tap.weight == 0) tap.second = tap.first;
    taps[static_cast<std::size_t>(i)] = tap;
  }
}

}  // namespace

void SharpScaler::Prepare(const Presentation& p) {
  if (p.width == prepared_.width && p.height == prepared_.height && p.whole == prepared_.whole) return;
  SampleTable(p.width, kWidth, p.whole, columns_);
  SampleTable(p.height, kHeight, p.whole, rows_);
  blended_row_a_.assign(static_cast<std::size_t>(p.width), 0);
  blended_row_b_.assign(static_cast<std::size_t>(p.width), 0);
  prepared_ = p;
}

void SharpScaler::Draw(const Presentation& p, const std::uint32_t* canvas, std::uint32_t* to, int pitch) {
  if (p.width <= 0 || p.height <= 0) return;
  const std::size_t w = static_cast<std::size_t>(p.width);
  if (p.Exact()) {
    // Whole squares: each canvas row widened once, then copied to the rows below it.
    const int s = p.whole;
    for (int cy = 0; cy < kHeight; ++cy) {
      std::uint32_t* row = to + static_cast<std::ptrdiff_t>(cy) * s * pitch;
      const std::uint32_t* from = canvas + cy * kWidth;
      if (s == 1) {
        std::memcpy(row, from, w * sizeof *row);
        continue;
      }
      for (std::size_t x = 0; x < w; ++x) row[x] = from[x / static_cast<std::size_t>(s)];
      for (int k = 1; k < s; ++k) std::memcpy(row + static_cast<std::ptrdiff_t>(k) * pitch, row, w * sizeof *row);
    }
    return;
  }
  Prepare(p);
  // Canvas rows blended across into the picture's width; the last two are kept, since neighbouring
  // picture rows sample the same canvas rows.
  int row_in_a = -1, row_in_b = -1;
  auto across = [&](int canvas_row, std::vector<std::uint32_t>& into) {
    const std::uint32_t* from = canvas + canvas_row * kWidth;
    for (std::size_t x = 0; x < w; ++x) {
      const Tap& tap = columns_[x];
      into[x] = tap.weight == 0 ? from[tap.first] : Blend(from[tap.first], from[tap.second], std::uint32_t(tap.weight));
    }
  };
  for (int y = 0; y < p.height; ++y) {
    const Tap& tap = rows_[static_cast<std::size_t>(y)];
    // Rows a and b hold the upper and lower canvas rows; a row already blended moves rather than recomputes.
    if (row_in_a != tap.first) {
      if (row_in_b == tap.first) {
        std::swap(blended_row_a_, blended_row_b_);
        std::swap(row_in_a, row_in_b);
      } else {
        across(tap.first, blended_row_a_);
        row_in_a = tap.first;
      }
    }
    std::uint32_t* out = to + static_cast<std::ptrdiff_t>(y) * pitch;
    if (tap.weight == 0) {
      std::memcpy(out, blended_row_a_.data(), w * sizeof *out);
      continue;
    }
    if (row_in_b != tap.second) {
      across(tap.second, blended_row_b_);
      row_in_b = tap.second;
    }
    const std::uint32_t weight = std::uint32_t(tap.weight);
    for (std::size_t x = 0; x < w; ++x) out[x] = Blend(blended_row_a_[x], blended_row_b_[x], weight);
  }
}

}  // namespace kit
