// Mouse buttons and cursor position. Button presses are latched until the next sample, because a press
// and its release often arrive in the same pump and would otherwise never be seen.
#include "button_latch.h"
#include "kit.h"
#include "sdl/sdl_backend.h"

namespace kit::sdl {
namespace {

ButtonLatch buttons;

int KitBit(std::uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return kLeftButton;
    case SDL_BUTTON_RIGHT: return kRightButton;
    case SDL_BUTTON_MIDDLE: return kMiddleButton;
    default: return 0;
  }
}

}  // namespace

void NoteButtonDown(std::uint8_t sdl_button) { buttons.Down(KitBit(sdl_button)); }

void NoteButtonUp(std::uint8_t sdl_button) { buttons.Up(KitBit(sdl_button)); }

void ForgetButtons() { buttons.Forget(); }

}  // namespace kit::sdl

namespace kit {

int ReadMouseButtons() { return sdl::buttons.Sample(); }

void ReadMousePosition(int* x, int* y) {
  int gx = 0, gy = 0, wx = 0, wy = 0;
  // The global state is read from the display server now and is not clamped to the window.
  SDL_GetGlobalMouseState(&gx, &gy);
  if (SDL_Window* window = sdl::TheWindow()) SDL_GetWindowPosition(window, &wx, &wy);
  sdl::WindowToCanvas(gx - wx, gy - wy, x, y);
}

}  // namespace kit
