// Showing the finished canvas: at its tick of the 60 Hz game grid, or locked to a 60 Hz display (frame_pacing.h).
#include <algorithm>
#include <cerrno>
#include <ctime>

#include "frame_pacing.h"
#include "sdl/sdl_backend.h"

namespace kit::sdl {
namespace {

FramePacing pacing;
bool has_frame = false;  // The texture or the window surface holds a presented frame.

// An absolute deadline, so a signal that interrupts the sleep does not stretch it when resumed.
void SleepUntil(std::int64_t deadline_us) {
  const timespec until{time_t(deadline_us / 1000000), long(deadline_us % 1000000) * 1000};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

// A GPU renderer waits for the vertical blank only while that paces the game (a display at 60 Hz);
// at other rates frames go at their ticks.
void MatchVsyncToPacing() {
  if (SDL_Renderer* renderer = TheRenderer())
    SDL_RenderSetVSync(renderer, pacing.CurrentMode() == FramePacing::Mode::kLocked ? 1 : 0);
}

// Puts `canvas` on the window at the view's place and scale (view.cpp), or with nullptr the frame it
// already holds again.
void Show(const std::uint32_t* canvas) {
  const std::int64_t started = MonotonicMicros();
  constexpr int kPitch = kScreenWidth * int(sizeof(std::uint32_t));
  if (SDL_Renderer* renderer = TheRenderer()) {
    const Presentation& p = CurrentView().picture;
    const SDL_Rect to{p.x, p.y, p.width, p.height};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // Whole squares the renderer enlarges itself (nearest sampling); a reduced picture is ours, copied 1:1.
    // The canvas texture always holds the frame, so a repaint after the view changes has it.
    if (canvas != nullptr) SDL_UpdateTexture(TheTexture(), nullptr, canvas, kPitch);
    SDL_Texture* picture = p.Exact() ? nullptr : PictureTexture(p.width, p.height);
    if (picture != nullptr && canvas != nullptr)
      SDL_UpdateTexture(picture, nullptr, PictureOf(canvas), p.width * int(sizeof(std::uint32_t)));
    SDL_RenderCopy(renderer, picture != nullptr ? picture : TheTexture(), nullptr, &to);
    if (canvas != nullptr) NotePresentCost(MonotonicMicros() - started);
    SDL_RenderPresent(renderer);  // A GPU renderer waits for the vertical blank here.
    return;
  }
  SDL_Window* window = TheWindow();
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  if (canvas != nullptr) CopyCanvasToSurface(surface, canvas);
  SDL_UpdateWindowSurface(window);
  if (canvas != nullptr) NotePresentCost(MonotonicMicros() - started);
}

bool Shown() {
  SDL_Window* window = TheWindow();
  return window != nullptr && (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

}  // namespace

void StartPacing(SDL_Window* window, bool paced_by_kit) {
  has_frame = false;
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window);
  double hz = 0;
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) hz = mode.refresh_rate;
  pacing.Start(paced_by_kit ? RefreshSignal::kNone : RefreshSignal::kBlocking, hz);
  MatchVsyncToPacing();
}

void Repaint() {
  if (has_frame && Shown()) Show(nullptr);
}

}  // namespace kit::sdl

namespace kit {

// The game asks to sleep the rest of its 16 ms frame; the sleep may end earlier so the frame is ready
// for its place on the 60 Hz grid (see frame_pacing.h).
void Sleep(int milliseconds) {
  if (milliseconds > 0) sdl::SleepUntil(sdl::pacing.SleepEnd(sdl::MonotonicMicros(), milliseconds));
}

void Present() {
  using namespace sdl;
  if (!Shown()) return;
  if (const std::int64_t show = pacing.ShowTime(MonotonicMicros()); show > MonotonicMicros()) SleepUntil(show);
  Show(CanvasPixels());  // Locked to the display, this waits for its refresh.
  has_frame = true;
  const std::int64_t shown = MonotonicMicros();
  const FramePacing::Mode before = pacing.CurrentMode();
  if (before == FramePacing::Mode::kLocked && TheRenderer() != nullptr) pacing.NoteRefresh(shown);
  pacing.FrameShown(shown);
  if (pacing.CurrentMode() != before) MatchVsyncToPacing();
  NoteFramePresented(shown, std::uint32_t(ReadClock()));
}

}  // namespace kit
