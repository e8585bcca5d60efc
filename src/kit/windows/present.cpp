// Showing the finished canvas (painted by letterbox.cpp) once per display refresh. The desktop
// compositor's wait for the vertical blank is not available everywhere (it returns at once under some
// systems), so the kit paces frames itself on a fixed grid of the refresh period.
#include "win_backend.h"

namespace kit::win {
namespace {

bool has_frame = false;
std::int64_t period_us = 1000000 / 60;
std::int64_t last_deadline_us = 0;

// Waits until the next tick of a fixed grid of refresh periods, the way a display's queue of frames does:
// a frame a little late takes its tick without waiting and the next one waits less, so the rate stays
// that of the display; after a stall of more than a period the grid starts again from now.
// Sleep(1) with the 1 ms timer period, then the last fraction of a millisecond by yielding.
void WaitForRefresh() {
  std::int64_t now = MonotonicMicros();
  const std::int64_t deadline = last_deadline_us + period_us;
  if (last_deadline_us == 0 || now > deadline + period_us) {
    last_deadline_us = now;
    return;
  }
  while (now < deadline) {
    ::Sleep(deadline - now > 1500 ? 1 : 0);
    now = MonotonicMicros();
  }
  last_deadline_us = deadline;
}

}  // namespace

void StartPacing() {
  has_frame = false;
  last_deadline_us = 0;
  HDC screen = GetDC(nullptr);
  const int hz = GetDeviceCaps(screen, VREFRESH);
  ReleaseDC(nullptr, screen);
  period_us = 1000000 / (hz > 1 ? hz : 60);  // 0 and 1 mean "the hardware default".
}

void Repaint(HDC dc) {
  if (has_frame) PaintCanvas(dc);
}

}  // namespace kit::win

namespace kit {

void Present() {
  using namespace win;
  HWND window = TheWindow();
  if (window == nullptr || IsIconic(window)) return;
  HDC dc = GetDC(window);
  PaintCanvas(dc);
  ReleaseDC(window, dc);
  has_frame = true;
  WaitForRefresh();
  NoteFramePresented(MonotonicMicros(), std::uint32_t(ReadClock()));
}

}  // namespace kit
