// What the game changes on the desktop while it runs: no screen saver (the player only uses the mouse),
// no text input or IME, and the plain arrow cursor, free to leave the window.
#include "sdl/sdl_backend.h"

namespace kit::sdl {
namespace {

SDL_Cursor* arrow = nullptr;

}  // namespace

void ApplyDesktopEffects() {
  SDL_DisableScreenSaver();
  SDL_StopTextInput();
  arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (arrow != nullptr) SDL_SetCursor(arrow);
  SDL_ShowCursor(SDL_ENABLE);
  SDL_SetRelativeMouseMode(SDL_FALSE);
  if (SDL_Window* window = TheWindow()) SDL_SetWindowGrab(window, SDL_FALSE);
}

void RestoreDesktopEffects() {
  if (arrow != nullptr) {
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(arrow);
    arrow = nullptr;
  }
  SDL_EnableScreenSaver();
}

}  // namespace kit::sdl
