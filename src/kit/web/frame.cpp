// Present, the pump, the clock and the frame's sleep.
#include <cmath>
#include <cstdint>
#include <vector>

#include "web_backend.h"

namespace kit::web {
namespace {

// The canvas as the browser's ImageData wants it: bytes R, G, B, A.
std::vector<std::uint32_t> rgba(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);

}  // namespace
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
  web_present(reinterpret_cast<const std::uint8_t*>(out));
}

int PumpMessages() {
  if (!web_page_active()) {
    web::Log("page inactive: paused");
    web_wait_until_active();
    web::Log("page active again: resumed");
  }
  // Closing the tab ends the page outright; the loop never sees it.
  return 0;
}

int ReadClock() {
  const double now = std::floor(web_now());
  return static_cast<int>(static_cast<std::uint64_t>(now) & 0x7FFFFFFFu);
}

void Sleep(int milliseconds) {
  if (milliseconds > 0) web_sleep(milliseconds);
}

int ReadMouseButtons() { return web_read_buttons(); }

void ReadMousePosition(int* x, int* y) {
  int px = 0, py = 0;
  web_read_position(&px, &py);
  if (x != nullptr) *x = px;
  if (y != nullptr) *y = py;
}

}  // namespace kit
