// The 640 x 480 back buffer shared by every backend, and the blending rules of all drawing.
#pragma once

#include <cstdint>

#include "kit.h"

namespace kit {

// Where one run of an image row goes on the canvas: pixels with alpha 255 are copied, the rest blended.
struct Span {
  std::uint16_t start;   // First column inside the image row.
  std::uint16_t length;  // Pixels in the run.
  bool opaque;           // Every pixel has alpha 255.
};

// One opaque pixel in `colour`, through the global blend mode; clipped.
void PlotPixel(int x, int y, Colour colour);

// Draws `width` x `height` ARGB pixels with their top-left at (x, y), through the global blend mode and
// clipped; `spans` lists each row's visible runs (rows_begin[r] .. rows_begin[r + 1]), fully transparent
// pixels having none. With `use_alpha` false every pixel of the rectangle is drawn as if opaque.
void BlitImage(int x, int y, int width, int height, const std::uint32_t* pixels, const Span* spans,
               const std::uint32_t* rows_begin, bool use_alpha);

}  // namespace kit
