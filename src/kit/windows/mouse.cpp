// Mouse buttons and cursor position. Presses are latched from the window messages until the next sample,
// because a press and its release often arrive in the same pump and would otherwise never be seen.
#include <cmath>

#include "win_backend.h"

namespace kit::win {
namespace {

int held = 0;     // Buttons down now, as of the messages pumped so far.
int latched = 0;  // Buttons pressed since the last ReadMouseButtons.

// Screen pixels back to canvas pixels at the window's scale, rounding towards minus infinity so the
// pixels left of or above the window stay negative.
int ToCanvas(LONG client) {
  const int factor = Scale();
  return client >= 0 ? int(client) / factor : -((int(-client) + factor - 1) / factor);
}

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
  if (x != nullptr) *x = win::ToCanvas(point.x);
  if (y != nullptr) *y = win::ToCanvas(point.y);
}

}  // namespace kit
