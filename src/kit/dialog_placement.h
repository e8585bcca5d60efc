// Where a save dialog or error box goes on a desktop: inside the work area of the game's monitor and
// centred on the game window, at the desktop's scale when the dialog fits there at that scale, else at
// the largest smaller scale where it does (a file chooser at twice its size is taller than a 768-pixel
// laptop screen, and its buttons would lie beyond the edge).
#pragma once

namespace kit {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct DialogSpace {
  Rect work_area;    // Of the monitor holding the game window's centre, in device pixels.
  Rect game_window;  // Device pixels.
  int scale = 1;     // The desktop's whole scale factor for dialogs.
};

struct DialogSize {
  int wanted_width = 0, wanted_height = 0;  // What the dialog would like, in unscaled pixels.
  int min_width = 0, min_height = 0;        // Below this the dialog will not shrink, unscaled.
};

struct DialogPlace {
  int scale = 1;  // The scale to show it at: the desktop's, or smaller where that cannot fit.
  Rect rect;      // Device pixels: at least its minimum, at most 90 % of the work area where the minimum
                  // allows; inside the work area whenever the minimum fits in it.
};

DialogPlace PlaceDialog(const DialogSpace& space, const DialogSize& size);

}  // namespace kit
