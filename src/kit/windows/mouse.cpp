// Mouse buttons and cursor position. Presses are latched from the window messages until the next sample,
// because a press and its release often arrive in the same pump and would otherwise never be seen.
#include "win_backend.h"

namespace kit::win {
namespace {

int held = 0;     // Buttons down now, as of the messages pumped so far.
int latched = 0;  // Buttons pressed since the last ReadMouseButtons.

}  // namespace

void NoteButtonDown(int bit) {
  held |= bit;
  latched |= bit;
}

void NoteButtonUp(int bit) { held &= ~bit; }

void ForgetButtons() {
  held = 0;
  latched = 0;
}

}  // namespace kit::win

namespace kit {

int ReadMouseButtons() {
  const int bits = win::held | win::latched;
  win::latched = 0;
  return bits;
}

void ReadMousePosition(int* x, int* y) {
  POINT point{0, 0};
  GetCursorPos(&point);  // Now, not as of the last message; not clamped to the window.
  if (HWND window = win::TheWindow()) ScreenToClient(window, &point);
  win::ClientToCanvas(point, x, y);  // Through the scale and any black bars.
}

}  // namespace kit
