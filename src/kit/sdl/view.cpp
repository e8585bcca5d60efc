// Where the canvas lies in the window: the shared presentation rule (presentation.h) for the window's
// client size, the rest black (in a window sized for the canvas there is no rest; in fullscreen the bars).
// Mouse positions go back through the same rectangle.
#include "sdl/sdl_backend.h"

namespace kit::sdl {
namespace {

View view;

}  // namespace

void FitView(int window_w, int window_h) {
  view.picture = PresentationFor(window_w, window_h);
  view.window_w = window_w;
  view.window_h = window_h;
}

const View& CurrentView() { return view; }

void WindowToCanvas(int window_x, int window_y, int* x, int* y) { RoomToCanvas(view.picture, window_x, window_y, x, y); }

}  // namespace kit::sdl
