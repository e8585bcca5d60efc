// Showing the finished canvas once per display refresh.
#include <ctime>

#include "sdl_backend.h"

namespace kit::sdl {
namespace {

bool paced = false;
bool has_frame = false;  // The texture holds a presented frame.
std::int64_t period_us = 1000000 / 60;
std::int64_t last_deadline_us = 0;

// For renderers that return at once: wait until one refresh period after the previous frame, on a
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
  SDL_Renderer* renderer = TheRenderer();
  if (renderer == nullptr || !has_frame) return;
  SDL_RenderCopy(renderer, TheTexture(), nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

}  // namespace kit::sdl

namespace kit {

void Present() {
  using namespace sdl;
  SDL_Renderer* renderer = TheRenderer();
  if (renderer == nullptr) return;
  if ((SDL_GetWindowFlags(TheWindow()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) return;
  SDL_UpdateTexture(TheTexture(), nullptr, CanvasPixels(), kScreenWidth * int(sizeof(std::uint32_t)));
  SDL_RenderCopy(renderer, TheTexture(), nullptr, nullptr);
  SDL_RenderPresent(renderer);  // A GPU renderer waits for the vertical blank here.
  has_frame = true;
  if (paced) WaitForRefresh();
  NoteFramePresented(MonotonicMicros(), std::uint32_t(ReadClock()));
}

}  // namespace kit
