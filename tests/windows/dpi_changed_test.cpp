// The game window's answer to WM_DPICHANGED, which Wine never sends: sent here in-process to the real
// kit window. Each case moves the window to where the system suggests and makes the client area the
// canvas at the new whole factor (at least 1x). Prints one line per case; exit status 0 when all hold.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

#include "kit.h"

namespace {

struct Case {
  UINT dpi;
  RECT suggested;  // Where the system would put the window's outer rectangle.
  LONG client_w, client_h;
};

constexpr Case kCases[] = {
    {192, {100, 50, 1500, 1100}, 1280, 960},  // 200 %: twice the canvas.
    {144, {200, 80, 1200, 900}, 640, 480},    // 150 %: no whole factor above 1, the canvas as it is.
    {240, {0, 0, 1400, 1100}, 1280, 960},     // 250 %: the whole factor below, 2x.
    {96, {300, 120, 1000, 700}, 640, 480},    // 100 %.
    {72, {10, 10, 700, 600}, 640, 480},       // Below 100 %: still at least 1x.
};

}  // namespace

int main() {
  kit::SetWindowedMode(true);
  kit::SetWindowCaption("dpi changed test");
  if (kit::Initialise() != 0) {
    std::printf("FAIL: the kit could not be initialised\n");
    return 1;
  }
  HWND window = reinterpret_cast<HWND>(kit::MainWindow());
  int failures = 0;
  for (const Case& test : kCases) {
    RECT suggested = test.suggested;
    SendMessageW(window, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(test.dpi, test.dpi), reinterpret_cast<LPARAM>(&suggested));
    RECT client{}, outer{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    const bool ok = client.right == test.client_w && client.bottom == test.client_h &&
                    outer.left == test.suggested.left && outer.top == test.suggested.top;
    std::printf("%s: dpi %u: client %ldx%ld (want %ldx%ld), window at %ld,%ld (want %ld,%ld)\n", ok ? "ok" : "FAIL",
                test.dpi, client.right, client.bottom, test.client_w, test.client_h, outer.left, outer.top,
                test.suggested.left, test.suggested.top);
    if (!ok) ++failures;
  }
  kit::ShutDown();
  return failures == 0 ? 0 : 1;
}
