// Where the canvas lies in the client area: enlarged by the largest whole factor that fits, centred,
// black around it. In a window sized for the canvas there is nothing around it; in fullscreen there are
// bars. Mouse positions go back through the same mapping.
#include "win_backend.h"

namespace kit::win {
namespace {

struct View {
  int scale = 1;
  int x = 0, y = 0;  // The canvas's top-left in client pixels.
  int client_w = kScreenWidth, client_h = kScreenHeight;
};

View CurrentView() {
  View view;
  RECT client{};
  if (HWND window = TheWindow(); window != nullptr && GetClientRect(window, &client)) {
    view.client_w = client.right - client.left;
    view.client_h = client.bottom - client.top;
  }
  while (kScreenWidth * (view.scale + 1) <= view.client_w && kScreenHeight * (view.scale + 1) <= view.client_h)
    ++view.scale;
  view.x = view.client_w > kScreenWidth * view.scale ? (view.client_w - kScreenWidth * view.scale) / 2 : 0;
  view.y = view.client_h > kScreenHeight * view.scale ? (view.client_h - kScreenHeight * view.scale) / 2 : 0;
  return view;
}

// Rounds towards minus infinity, so positions left of or above the canvas stay negative.
int FloorDivide(int value, int by) { return value >= 0 ? value / by : -((-value + by - 1) / by); }

void FillBlack(HDC dc, int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  const RECT rect{left, top, right, bottom};
  FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

}  // namespace

void PaintCanvas(HDC dc) {
  const View view = CurrentView();
  const int w = kScreenWidth * view.scale, h = kScreenHeight * view.scale;
  FillBlack(dc, 0, 0, view.client_w, view.y);
  FillBlack(dc, 0, view.y + h, view.client_w, view.client_h);
  FillBlack(dc, 0, view.y, view.x, view.y + h);
  FillBlack(dc, view.x + w, view.y, view.client_w, view.y + h);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kScreenWidth;
  info.bmiHeader.biHeight = -kScreenHeight;  // Top-down: row 0 is the top row, as in the canvas.
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  if (view.scale == 1) {
    SetDIBitsToDevice(dc, view.x, view.y, kScreenWidth, kScreenHeight, 0, 0, 0, kScreenHeight, CanvasPixels(),
                      &info, DIB_RGB_COLORS);
  } else {
    SetStretchBltMode(dc, COLORONCOLOR);  // Whole pixels repeated, never smoothed.
    StretchDIBits(dc, view.x, view.y, w, h, 0, 0, kScreenWidth, kScreenHeight, CanvasPixels(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  }
}

void ClientToCanvas(POINT client, int* x, int* y) {
  const View view = CurrentView();
  if (x != nullptr) *x = FloorDivide(int(client.x) - view.x, view.scale);
  if (y != nullptr) *y = FloorDivide(int(client.y) - view.y, view.scale);
}

}  // namespace kit::win
