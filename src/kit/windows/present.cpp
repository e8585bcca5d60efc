// Showing the finished canvas (painted by letterbox.cpp) at its tick of the 60 Hz game grid
// (frame_pacing.h). The desktop compositor's wait for the vertical blank is not available everywhere (it
// returns at once under some systems), so the kit shows each frame at its tick and the display picks up
// the newest.
#include "frame_pacing.h"
#include "windows/win_backend.h"

namespace kit::win {
namespace {

FramePacing pacing;
bool has_frame = false;

// Waits precisely until `deadline_us`: Sleep(1) with the 1 ms timer period, then the last fraction of a
// millisecond by yielding.
void WaitUntil(std::int64_t deadline_us) {
  for (std::int64_t now = MonotonicMicros(); now < deadline_us; now = MonotonicMicros())
    ::Sleep(deadline_us - now > 1500 ? 1 : 0);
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
