// Mouse buttons and cursor position. Presses are latched from the window messages until the next sample,
// because a press and its release often arrive in the same pump and would otherwise never be seen.
#include "button_latch.h"
#include "windows/win_backend.h"

namespace kit::win {
namespace {

ButtonLatch buttons;

}  // namespace

void NoteButtonDown(int bit) { buttons.Down(bit); }

void NoteButtonUp(int bit) { buttons.Up(bit); }

void ForgetButtons() { buttons.Forget(); }

}  // namespace kit::win

namespace kit {

int ReadMouseButtons() { return win::buttons.Sample(); }

void ReadMousePosition(int* x, int* y) {
  POINT point{0, 0};
  GetCursorPos(&point);  // Now, not as of the last message; not clamped to the window.
  if (HWND window = win::TheWindow()) ScreenToClient(window, &point);
  win::ClientToCanvas(point, x, y);  // Through the scale and any black bars.
}

}  // namespace kit
