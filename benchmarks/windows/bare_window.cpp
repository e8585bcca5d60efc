// The yardstick for the Windows game's start-up time: the least a Win32 program does to show a 640 x 480
// window (a class, a window, one black frame through GDI). Prints the performance counter in
// microseconds at which its first frame was shown (under Wine that counter is CLOCK_MONOTONIC_RAW).
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

long long Micros() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return now.QuadPart / frequency.QuadPart * 1000000 + now.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

}  // namespace

int main() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = Procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"bare";
  if (!RegisterClassW(&window_class)) return 1;
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT rect{0, 0, 640, 480};
  AdjustWindowRect(&rect, style, FALSE);
  HWND window = CreateWindowW(L"bare", L"bare", style, CW_USEDEFAULT, CW_USEDEFAULT, rect.right - rect.left,
                              rect.bottom - rect.top, nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  std::vector<unsigned> black(640 * 480, 0xFF000000u);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 640, -480, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = GetDC(window);
  SetDIBitsToDevice(dc, 0, 0, 640, 480, 0, 0, 0, 480, black.data(), &info, DIB_RGB_COLORS);
  GdiFlush();
  ReleaseDC(window, dc);
  std::printf("%lld\n", Micros());
  std::fflush(stdout);
  DestroyWindow(window);
  return 0;
}
