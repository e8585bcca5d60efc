// The game's one window: a 640 x 480 canvas shown at a whole-number scale of the monitor's DPI, title
// bar, system menu, close and minimise, no maximise and no sizing border, fullscreen on demand; its window
// procedure keeps the state the pump and the mouse read.

#include <algorithm>

#include "windows/win_backend.h"

#include <imm.h>

namespace kit::win {
namespace {

constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;

HWND window = nullptr;
std::wstring class_name;
int scale = 1;
bool closed = false;
bool inactive = false;
bool minimised = false;

// Per-monitor DPI awareness, asked for through whichever call this system has (Windows 10 1703 has the
// first, 8.1 the second, Vista the last). Looked up at run time so the game still starts on older systems.
void DeclareDpiAwareness() {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  using ContextFn = BOOL(WINAPI*)(HANDLE);
  if (auto set_context = reinterpret_cast<ContextFn>(
          reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))) {
    if (set_context(reinterpret_cast<HANDLE>(-4)) || set_context(reinterpret_cast<HANDLE>(-3))) return;  // V2, V1
  }
  if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
    using AwarenessFn = HRESULT(WINAPI*)(int);
    auto set_awareness =
        reinterpret_cast<AwarenessFn>(reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
    if (set_awareness != nullptr && SUCCEEDED(set_awareness(2))) return;  // PROCESS_PER_MONITOR_DPI_AWARE
  }
  SetProcessDPIAware();
}

// Whole canvas pixels only: 1x up to 199 %, 2x from 200 %, and so on.
int ScaleForDpi(UINT dpi) { return std::max(1, int(dpi) / 96); }

UINT DpiOf(HWND hwnd) {
  using DpiFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi = reinterpret_cast<DpiFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi != nullptr && hwnd != nullptr) return get_dpi(hwnd);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? UINT(dpi) : 96;
}

// The outer rectangle around a client area of the canvas at `factor`, relative to the client's top-left,
// with the frame as drawn at `dpi`: under per-monitor awareness the frame grows with the monitor's DPI,
// which only AdjustWindowRectExForDpi (Windows 10 1607 on) knows; older systems get the plain call.
RECT OuterRect(int factor, UINT dpi) {
  RECT rect{0, 0, kScreenWidth * factor, kScreenHeight * factor};
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust_for_dpi = reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (adjust_for_dpi == nullptr || !adjust_for_dpi(&rect, kStyle, FALSE, kExStyle, dpi))
    AdjustWindowRectEx(&rect, kStyle, FALSE, kExStyle);
  return rect;
}

// The frame actually drawn can differ from the computed one (a system that scales the frame otherwise, or
// not at all): measure the client area and give the outer size the difference, so the canvas always gets
// exactly its whole factor.
void CorrectClientSize(HWND hwnd) {
  RECT client{}, outer{};
  if (!GetClientRect(hwnd, &client) || !GetWindowRect(hwnd, &outer)) return;
  const int dw = kScreenWidth * scale - (client.right - client.left);
  const int dh = kScreenHeight * scale - (client.bottom - client.top);
  if (dw == 0 && dh == 0) return;
  SetWindowPos(hwnd, nullptr, 0, 0, (outer.right - outer.left) + dw, (outer.bottom - outer.top) + dh,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// WM_DPICHANGED: the window goes where the system suggests (so it stays on the monitor it was moved to),
// with the client area the canvas at the new monitor's whole factor. In fullscreen it covers the monitor
// again, and gets the new size when it returns to a window.
void ApplyDpi(HWND hwnd, UINT dpi, const RECT* suggested) {
  scale = ScaleForDpi(dpi);
  if (IsFullscreen()) {
    FitMonitor(hwnd);
    return;
  }
  const RECT outer = OuterRect(scale, dpi);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (suggested == nullptr) flags |= SWP_NOMOVE;
  SetWindowPos(hwnd, nullptr, suggested != nullptr ? suggested->left : 0, suggested != nullptr ? suggested->top : 0,
               outer.right - outer.left, outer.bottom - outer.top, flags);
  CorrectClientSize(hwnd);
}

int ButtonBit(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: return kLeftButton;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: return kRightButton;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: return kMiddleButton;
    default: return 0;
  }
}

bool voices_paused = false;

void NoteActivity() {
  // Voices pause here rather than in the pump: a modal dialog runs its own message loop, and the
  // jingle must stop while the save dialog is open, not after it closes.
  const bool pause = inactive || minimised;
  if (pause == voices_paused) return;
  voices_paused = pause;
  if (pause) {
    PauseAllVoices();
    Log("voices paused");
  } else {
    ResumeAllVoices();
    Log("voices resumed");
  }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:  // Close button, Alt+F4, the system menu: the pump reports it; nothing is asked.
      closed = true;
      return 0;
    case WM_ACTIVATE:
      inactive = LOWORD(wparam) == WA_INACTIVE;
      minimised = HIWORD(wparam) != 0;
      NoteActivity();
      break;
    case WM_SIZE:
      if (wparam == SIZE_MINIMIZED) minimised = true;
      if (wparam == SIZE_RESTORED) minimised = false;
      NoteActivity();
      break;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
      NoteButtonDown(ButtonBit(message));
      SetCapture(hwnd);  // A release outside the window still arrives here.
      return 0;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
      NoteButtonUp(ButtonBit(message));
      if ((wparam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      // Capture taken away (a dialog, Alt+Tab): no release will come, so nothing stays held.
      NoteButtonUp(kLeftButton | kRightButton | kMiddleButton);
      break;
    case WM_ERASEBKGND:
      return 1;  // The whole client area is always painted from the canvas.
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      Repaint(dc);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case 0x02E0:  // WM_DPICHANGED: moved to a monitor of another scale.
      ApplyDpi(hwnd, HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SYSKEYDOWN:  // Alt+Enter (not its key repeat).
      if (wparam == VK_RETURN) {
        if ((lparam & (1 << 30)) == 0) ToggleFullscreen();
        return 0;
      }
      break;
    case WM_SYSCHAR:
      if (wparam == VK_RETURN) return 0;  // Alt+Enter is ours: no beep for a menu key.
      break;
    case WM_KEYDOWN:
      if (wparam == VK_F11) {
        if ((lparam & (1 << 30)) == 0) ToggleFullscreen();
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

bool OpenWindow(const std::wstring& caption) {
  DeclareDpiAwareness();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  class_name = WindowClassName(caption);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_OWNDC;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.hIconSm = window_class.hIcon;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = class_name.c_str();
  if (RegisterClassExW(&window_class) == 0) return false;

  // Created hidden at scale 1 to learn the monitor's DPI, then sized and placed before showing.
  window = CreateWindowExW(kExStyle, class_name.c_str(), caption.c_str(), kStyle, 0, 0, 1, 1, nullptr, nullptr,
                           instance, nullptr);
  if (window == nullptr) {
    UnregisterClassW(class_name.c_str(), instance);
    return false;
  }
  const UINT dpi = DpiOf(window);
  scale = ScaleForDpi(dpi);
  ResetFullscreen();
  // The client area's top-left at ((screen - outer) / 2) of the primary screen, never negative.
  const RECT outer = OuterRect(scale, dpi);
  const int outer_w = outer.right - outer.left, outer_h = outer.bottom - outer.top;
  const int client_x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - outer_w) / 2);
  const int client_y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - outer_h) / 2);
  SetWindowPos(window, nullptr, client_x + outer.left, client_y + outer.top, outer_w, outer_h,
               SWP_NOZORDER | SWP_NOACTIVATE);

  ImmAssociateContext(window, nullptr);  // No input-method editor: the game only takes the mouse.
  ClipCursor(nullptr);
  StartPacing();
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  UpdateWindow(window);
  return true;
}

void CloseWindow() {
  if (window != nullptr) {
    if (GetCapture() == window) ReleaseCapture();
    DestroyWindow(window);
    UnregisterClassW(class_name.c_str(), GetModuleHandleW(nullptr));
  }
  window = nullptr;
}

void FitScale(HWND hwnd) {
  const UINT dpi = DpiOf(hwnd);
  scale = ScaleForDpi(dpi);
  const RECT outer = OuterRect(scale, dpi);
  SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CorrectClientSize(hwnd);
}

std::wstring WindowClassName(const std::wstring& caption) {
  return caption.empty() ? std::wstring(L"netaporon") : caption;
}

HWND TheWindow() { return window; }
int Scale() { return scale; }
bool Closed() { return closed; }
bool Active() { return !inactive && !minimised; }

void ResetWindowState() {
  voices_paused = false;
  closed = false;
  inactive = false;
  minimised = false;
}

}  // namespace kit::win

namespace kit {

Window* MainWindow() { return reinterpret_cast<Window*>(win::TheWindow()); }

}  // namespace kit
