// Showing the finished canvas once per display refresh.
#include <ctime>

#include "sdl_backend.h"

namespace kit::sdl {
namespace {

bool paced = false;
bool has_frame = false;  // The texture or the window surface holds a presented frame.
std::int64_t period_us = 1000000 / 60;
std::int64_t last_deadline_us = 0;

// Where nothing waits for the vertical blank: wait until one refresh period after the previous frame, on a
// fixed grid so rounding never drifts; after a stall the grid starts again from now.
void WaitForRefresh() {
  const std::int64_t now = MonotonicMicros();
  std::int64_t deadline = last_deadline_us + period_us;
  if (last_deadline_us == 0 || now > deadline + period_us) {
    last_deadline_us = now;
    return;
  }
  if (now < deadline) {
    const timespec until{time_t(deadline / 1000000), long(deadline % 1000000) * 1000};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
  } else {
    deadline = now;
  }
  last_deadline_us = deadline;
}

// Puts `canvas` on the window at the view's place and scale (view.cpp), or with nullptr the frame it
// already holds again.
void Show(const std::uint32_t* canvas) {
  constexpr int kPitch = kScreenWidth * int(sizeof(std::uint32_t));
  if (SDL_Renderer* renderer = TheRenderer()) {
    if (canvas != nullptr) SDL_UpdateTexture(TheTexture(), nullptr, canvas, kPitch);
    const View& view = CurrentView();
    const SDL_Rect to{view.x, view.y, kScreenWidth * view.scale, kScreenHeight * view.scale};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, TheTexture(), nullptr, &to);
    SDL_RenderPresent(renderer);  // A GPU renderer waits for the vertical blank here.
    return;
  }
  SDL_Window* window = TheWindow();
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  if (canvas != nullptr) CopyCanvasToSurface(surface, canvas);
  SDL_UpdateWindowSurface(window);
}

bool Shown() {
  SDL_Window* window = TheWindow();
  return window != nullptr && (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

}  // namespace

void StartPacing(SDL_Window* window, bool paced_by_kit) {
  paced = paced_by_kit;
  has_frame = false;
  last_deadline_us = 0;
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window);
  int hz = 60;
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  period_us = 1000000 / hz;
}

void Repaint() {
  if (has_frame && Shown()) Show(nullptr);
}

}  // namespace kit::sdl

namespace kit {

void Present() {
  using namespace sdl;
  if (!Shown()) return;
  Show(CanvasPixels());
  has_frame = true;
  if (paced) WaitForRefresh();
  NoteFramePresented(MonotonicMicros(), std::uint32_t(ReadClock()));
}

}  // namespace kit
