// The event pump: closing, focus and minimising, and mouse buttons. While the window is inactive the game
// stands still: the pump blocks in SDL_WaitEvent (no CPU) with every voice paused.
#include "kit.h"
#include "sdl/sdl_backend.h"

namespace kit::sdl {
namespace {

bool closed = false;
bool active = true;

void Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closed = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED: active = false; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED: active = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:  // Fullscreen and back, or a window manager's own idea.
          NoteWindowSize();
          break;
        // While the game stands still nothing else redraws what another window uncovered.
        case SDL_WINDOWEVENT_EXPOSED:
          if (!active) Repaint();
          break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
      if (IsFullscreenKey(event.key)) ToggleFullscreen();
      break;
    case SDL_MOUSEBUTTONDOWN:
      NoteButtonDown(event.button.button);
      break;
    case SDL_MOUSEBUTTONUP:
      NoteButtonUp(event.button.button);
      break;
    default:
      break;
  }
}

}  // namespace

void ResetWindowState() {
  closed = false;
  active = true;
}

}  // namespace kit::sdl

namespace kit {

int PumpMessages() {
  sdl::TendSound();
  SDL_Event event;
  while (SDL_PollEvent(&event)) sdl::Handle(event);
  if (!sdl::closed && !sdl::active) {
    sdl::Log("window inactive: paused");
    sdl::PauseAllVoices();
    while (!sdl::closed && !sdl::active) {
      if (SDL_WaitEvent(&event)) {
        sdl::Handle(event);
      } else {
        SDL_Delay(10);  // The event queue failed: do not spin.
      }
    }
    if (!sdl::closed) {
      sdl::ResumeAllVoices();
      sdl::Log("window active again: resumed");
    }
  }
  return sdl::closed ? -1 : 0;
}

}  // namespace kit
