// Where the canvas lies in the client area: enlarged by the largest whole factor that fits, centred,
// black around it. In a window sized for the canvas there is nothing around it; in fullscreen there are
// bars. Mouse positions go back through the same mapping.
#include <cstring>
#include <vector>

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

std::vector<std::uint32_t> enlarged;  // The canvas at the view's scale, kept between frames.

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

  // Enlarged here rather than by StretchDIBits: the same exact squares, and a plain 1:1 copy to the
  // screen is far cheaper where GDI stretches in software (Wine: ~30 fps at 2x against 60).
  const std::uint32_t* pixels = CanvasPixels();
  if (view.scale > 1) {
    const int s = view.scale;
    enlarged.resize(std::size_t(w) * std::size_t(h));
    for (int cy = 0; cy < kScreenHeight; ++cy) {
      std::uint32_t* row = enlarged.data() + std::size_t(cy) * s * w;
      const std::uint32_t* from = pixels + std::size_t(cy) * kScreenWidth;
      for (int x = 0; x < w; ++x) row[x] = from[x / s];
      for (int k = 1; k < s; ++k) std::memcpy(row + std::size_t(k) * w, row, std::size_t(w) * sizeof *row);
    }
    pixels = enlarged.data();
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // Top-down: row 0 is the top row, as in the canvas.
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, view.x, view.y, w, h, 0, 0, 0, h, pixels, &info, DIB_RGB_COLORS);
}

void ClientToCanvas(POINT client, int* x, int* y) {
  const View view = CurrentView();
  if (x != nullptr) *x = FloorDivide(int(client.x) - view.x, view.scale);
  if (y != nullptr) *y = FloorDivide(int(client.y) - view.y, view.scale);
}

}  // namespace kit::win
