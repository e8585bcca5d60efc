// Showing the finished canvas (painted by letterbox.cpp) at its tick of the 60 Hz game grid
// (frame_pacing.h). The desktop compositor's wait for the vertical blank is not available everywhere (it
// returns at once under some systems), so the kit shows each frame at its tick and the display picks up
// the newest.
#include "frame_pacing.h"
#include "windows/win_backend.h"

// Older MinGW headers lack the flag (Windows 10 1803 and later); other systems refuse it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace kit::win {
namespace {

FramePacing pacing;
bool has_frame = false;

// The wait for a frame's tick. A high-resolution waitable timer ends within a fraction of a millisecond
// of its time without the thread running meanwhile; where the system has none (older Windows, some
// compatibility layers) Sleep at the 1 ms timer period the kit sets at start, ending up to about a
// millisecond late. Either way the thread sleeps the whole wait: no spinning for the last fraction. A
// frame shown a little late still takes its tick on the grid, so the grid keeps its phase.
HANDLE wait_timer = nullptr;
bool wait_timer_tried = false;

void WaitUntil(std::int64_t deadline_us) {
  if (!wait_timer_tried) {
    wait_timer_tried = true;
    wait_timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
  }
  const std::int64_t left = deadline_us - MonotonicMicros();
  if (left <= 0) return;
  if (wait_timer != nullptr) {
    LARGE_INTEGER due;
    due.QuadPart = -left * 10;  // Relative, in 100 ns units.
    if (SetWaitableTimer(wait_timer, &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(wait_timer, INFINITE);
      return;
    }
  }
  ::Sleep(DWORD((left + 999) / 1000));
}

}  // namespace

void StartPacing() {
  has_frame = false;
  pacing.Start(RefreshSignal::kNone, 0);
}

void Repaint(HDC dc) {
  if (has_frame) PaintCanvas(dc);
}

}  // namespace kit::win

namespace kit {

// The game asks to sleep the rest of its 16 ms frame; the sleep may end earlier so the frame is ready
// for its tick on the 60 Hz grid (see frame_pacing.h). Present then waits precisely for the tick.
void Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  const std::int64_t now = win::MonotonicMicros();
  const std::int64_t end = win::pacing.SleepEnd(now, milliseconds);
  if (end - now >= 1000) ::Sleep(DWORD((end - now) / 1000));
}

void Present() {
  using namespace win;
  HWND window = TheWindow();
  if (window == nullptr || IsIconic(window)) return;
  WaitUntil(pacing.ShowTime(MonotonicMicros()));
  const std::int64_t painting = MonotonicMicros();
  HDC dc = GetDC(window);
  PaintCanvas(dc);
  ReleaseDC(window, dc);
  has_frame = true;
  const std::int64_t shown = MonotonicMicros();
  NotePresentCost(shown - painting);
  pacing.FrameShown(shown);
  NoteFramePresented(shown, std::uint32_t(ReadClock()));
}

}  // namespace kit
