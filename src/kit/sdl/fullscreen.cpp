// Fullscreen on demand (Alt+Enter, F11): borderless over the whole monitor the window is on, the canvas
// as the shared presentation rule places it (view.cpp), black around it. Toggled back, the window manager puts the
// window back as it was. The game always starts in a window.
#include "sdl/sdl_backend.h"

namespace kit::sdl {
namespace {

bool fullscreen = false;

}  // namespace

bool IsFullscreenKey(const SDL_KeyboardEvent& key) {
  if (key.repeat != 0) return false;
  const SDL_Keycode code = key.keysym.sym;
  return code == SDLK_F11 || ((code == SDLK_RETURN || code == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0);
}

void ToggleFullscreen() {
  SDL_Window* window = TheWindow();
  if (window == nullptr) return;
  const bool want = !fullscreen;
  if (SDL_SetWindowFullscreen(window, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log("fullscreen could not be switched");
    return;
  }
  fullscreen = want;
  NoteWindowSize();
  Log(fullscreen ? "fullscreen" : "windowed");
}

void ResetFullscreen() { fullscreen = false; }

void NoteWindowSize() {
  int w = 0, h = 0;
  if (SDL_Window* window = TheWindow()) SDL_GetWindowSize(window, &w, &h);
  if (w > 0 && h > 0) FitView(w, h);
}

}  // namespace kit::sdl
