// How large the window shows the canvas: the desktop's whole scale factor, as the rest of a HiDPI
// desktop uses it. GDK_SCALE when set (GNOME and GTK programs follow it), else the X resource Xft.dpi
// that desktops set for their scale, divided by 96. Whole factors only, so every canvas pixel stays a
// sharp square; never so large that the window leaves the screen.
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdl/sdl_backend.h"

// After the kit's headers: Xlib defines macros (None, Bool) that would clash with their names.
#include <X11/Xlib.h>

namespace kit::sdl {
namespace {

// A whole number from 1 to 16, or 0 for anything else.
int WholeFactor(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > 16) return 0;
  return int(value);
}

// Xft.dpi from the X server's resource database (what xrdb loaded), or 0.
double XftDpi() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  double dpi = 0;
  if (const char* resources = XResourceManagerString(display)) {
    const std::string text = resources;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      if (line.rfind("Xft.dpi:", 0) == 0) dpi = std::strtod(line.c_str() + 8, nullptr);
      at = end + 1;
    }
  }
  XCloseDisplay(display);
  return dpi > 0 && dpi < 96 * 16 ? dpi : 0;
}

}  // namespace

int DesktopScale() {
  int factor = WholeFactor(std::getenv("GDK_SCALE"));
  if (factor == 0) factor = int(XftDpi() / 96);
  if (factor < 1) factor = 1;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    while (factor > 1 && (kScreenWidth * factor > usable.w || kScreenHeight * factor > usable.h)) --factor;
  }
  return factor;
}

}  // namespace kit::sdl
