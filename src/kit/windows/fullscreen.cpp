// Fullscreen on demand (Alt+Enter, F11): the window loses its frame and covers the monitor it is on, the
// canvas as the shared presentation rule places it, with black bars (letterbox.cpp); toggled back, its style and
// placement are put back exactly as they were. The game always starts in a window.
#include "windows/win_backend.h"

namespace kit::win {
namespace {

bool fullscreen = false;
LONG_PTR windowed_style = 0;
WINDOWPLACEMENT windowed_placement{};

}  // namespace

bool IsFullscreen() { return fullscreen; }

void ResetFullscreen() { fullscreen = false; }

void FitMonitor(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& area = monitor.rcMonitor;
  SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
}

void ToggleFullscreen() {
  HWND window = TheWindow();
  if (window == nullptr) return;
  if (!fullscreen) {
    windowed_placement.length = sizeof windowed_placement;
    if (!GetWindowPlacement(window, &windowed_placement)) return;
    windowed_style = GetWindowLongPtrW(window, GWL_STYLE);
    fullscreen = true;
    SetWindowLongPtrW(window, GWL_STYLE, (windowed_style & ~LONG_PTR(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
    FitMonitor(window);
    Log("fullscreen");
  } else {
    fullscreen = false;
    SetWindowLongPtrW(window, GWL_STYLE, windowed_style);
    SetWindowPlacement(window, &windowed_placement);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    FitScale(window);  // The monitor's DPI may have changed meanwhile.
    Log("windowed");
  }
  InvalidateRect(window, nullptr, FALSE);
}

}  // namespace kit::win
