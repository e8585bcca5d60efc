// How the 640 x 480 canvas is shown on a screen or in a window larger than it, the same on every platform:
// enlarged by a whole number where that fills at least three quarters of the room's limiting side (every
// canvas pixel an exact square), else at the size that fits, reached by a sharp enlargement (nearest
// neighbour up to the next whole scale) and a smooth reduction from there, so pixel edges stay crisp
// without the uneven widths a plain nearest-neighbour fit gives. Black around it. Pointer positions go
// back through the same rectangle.
#pragma once

#include <cstdint>
#include <vector>

namespace kit {

struct Presentation {
  int x = 0, y = 0;           // The picture's top-left in room pixels (may be negative in a room too small).
  int width = 640, height = 480;  // The picture's size.
  int whole = 1;              // The whole scale the canvas is enlarged to by nearest neighbour.
  bool Exact() const { return width == 640 * whole && height == 480 * whole; }  // Nothing smoothed.
};

// The picture for a room of `room_w` x `room_h` pixels (a screen, a window's client area, a page's box).
Presentation PresentationFor(int room_w, int room_h);

// A room position to canvas pixels, rounding towards minus infinity (left of or above the picture stays
// negative), through exactly the rectangle the picture is drawn in.
void RoomToCanvas(const Presentation& presentation, int room_x, int room_y, int* x, int* y);

// Draws the canvas (0xFFRRGGBB, 640 x 480) as the presentation's picture into `to`, whose top-left
// pixel is the picture's top-left, `pitch` pixels a row. An exact presentation is plain enlarged squares;
// otherwise each picture pixel is the bilinear sample of the whole-scale enlargement at its centre. The
// sample tables are kept between calls for the same presentation.
class SharpScaler {
 public:
  void Draw(const Presentation& presentation, const std::uint32_t* canvas, std::uint32_t* to, int pitch);

 private:
  struct Tap {
    int first;       // Canvas column or row of the left or upper sample.
    int second;      // The right or lower one (the same when the sample lies inside one canvas pixel).
    int weight;      // Of `second`, 0..256.
  };
  void Prepare(const Presentation& presentation);
  Presentation prepared_{0, 0, 0, 0, 0};
  std::vector<Tap> columns_, rows_;
  std::vector<std::uint32_t> blended_row_a_, blended_row_b_;
};

}  // namespace kit
