// Present, the pump, the clock and the frame's sleep. Which display refresh shows which frame is decided
// here, by the shared pacing model, from the refresh times the page records; the JavaScript only waits.
#include <cmath>
#include <cstdint>
#include <vector>

#include "frame_pacing.h"
#include "web/web_backend.h"

namespace kit::web {
namespace {

// The canvas as the browser's ImageData wants it: bytes R, G, B, A.
std::vector<std::uint32_t> rgba(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
FramePacing pacing;

std::int64_t Micros(double milliseconds) { return static_cast<std::int64_t>(milliseconds * 1000.0); }
std::int64_t NowMicros() { return Micros(web_now()); }

// Hands the refreshes seen since the last call to the model.
void TakeRefreshes() {
  double times[64];
  int count = 0;
  do {
    count = web_take_refreshes(times, 64);
    for (int i = 0; i < count; ++i) pacing.NoteRefresh(Micros(times[i]));
  } while (count == 64);
}

void SleepUntil(std::int64_t end) {
  if (const std::int64_t now = NowMicros(); end > now) web_sleep(double(end - now) / 1000.0);
}

}  // namespace

void StartPacing() { pacing.Start(RefreshSignal::kCallbacks, 0); }

}  // namespace kit::web

namespace kit {

void Present() {
  const std::uint32_t* argb = CanvasPixels();
  std::uint32_t* out = web::rgba.data();
  for (std::size_t i = 0; i < web::rgba.size(); ++i) {
    const std::uint32_t p = argb[i];
    // 0xAARRGGBB to little-endian R, G, B, A: swap red and blue.
    out[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
  }
  web::TakeRefreshes();
  std::int64_t now = web::NowMicros();
  if (web::pacing.CurrentMode() == FramePacing::Mode::kTimer) {
    // A display slower than the game: each frame at its tick, the browser showing the newest.
    web::SleepUntil(web::pacing.ShowTime(now));
    now = web::NowMicros();
  } else {
    while (!web::pacing.ShowNow(now)) {
      now = web::Micros(web_wait_refresh());  // Drawn inside that refresh's callback.
      web::TakeRefreshes();
    }
  }
  web_present(reinterpret_cast<const std::uint8_t*>(out), web::pacing.RefreshMicros() / 1000.0);
  web::pacing.FrameShown(now);
}

int PumpMessages() {
  if (!web_page_active()) {
    web::Log("page inactive: paused");
    web_wait_until_active();
    web::Log("page active again: resumed");
  }
  web::FeedStreams();
  // Closing the tab ends the page outright; the loop never sees it.
  return 0;
}

int ReadClock() {
  const double now = std::floor(web_now());
  return static_cast<int>(static_cast<std::uint64_t>(now) & 0x7FFFFFFFu);
}

// The game asks to sleep the rest of its 16 ms frame; the sleep may end earlier so the frame is ready for
// the refresh that shows it (see frame_pacing.h).
void Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  web::TakeRefreshes();
  web::SleepUntil(web::pacing.SleepEnd(web::NowMicros(), milliseconds));
}

int ReadMouseButtons() { return web_read_buttons(); }

void ReadMousePosition(int* x, int* y) {
  int px = 0, py = 0;
  web_read_position(&px, &py);
  if (x != nullptr) *x = px;
  if (y != nullptr) *y = py;
}

}  // namespace kit
