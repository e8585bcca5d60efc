// Where the canvas lies in the window: enlarged by the largest whole factor that fits and centred, the
// rest black (in a window sized for it there is no rest; in fullscreen the bars). Mouse positions go
// back through the same mapping.
#include "sdl_backend.h"

namespace kit::sdl {
namespace {

View view;

// Rounds towards minus infinity, so positions left of or above the canvas stay negative.
int FloorDivide(int value, int by) { return value >= 0 ? value / by : -((-value + by - 1) / by); }

}  // namespace

void FitView(int window_w, int window_h) {
  int factor = 1;
  while (kScreenWidth * (factor + 1) <= window_w && kScreenHeight * (factor + 1) <= window_h) ++factor;
  view.scale = factor;
  view.window_w = window_w;
  view.window_h = window_h;
  view.x = window_w > kScreenWidth * factor ? (window_w - kScreenWidth * factor) / 2 : 0;
  view.y = window_h > kScreenHeight * factor ? (window_h - kScreenHeight * factor) / 2 : 0;
}

const View& CurrentView() { return view; }

void WindowToCanvas(int window_x, int window_y, int* x, int* y) {
  if (x != nullptr) *x = FloorDivide(window_x - view.x, view.scale);
  if (y != nullptr) *y = FloorDivide(window_y - view.y, view.scale);
}

}  // namespace kit::sdl
