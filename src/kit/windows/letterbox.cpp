// Where the canvas lies in the client area: the shared presentation rule (presentation.h) for the
// client size, centred, black around it. In a window sized for the canvas there is nothing around it; in
// fullscreen there are bars. Mouse positions go back through the same rectangle.
#include <vector>

#include "presentation.h"
#include "windows/win_backend.h"

namespace kit::win {
namespace {

struct View {
  Presentation picture;
  int client_w = kScreenWidth, client_h = kScreenHeight;
};

View CurrentView() {
  View view;
  RECT client{};
  if (HWND window = TheWindow(); window != nullptr && GetClientRect(window, &client)) {
    view.client_w = client.right - client.left;
    view.client_h = client.bottom - client.top;
  }
  view.picture = PresentationFor(view.client_w, view.client_h);
  return view;
}

SharpScaler scaler;
std::vector<std::uint32_t> picture;  // The canvas as the view's picture, kept between frames.

void FillBlack(HDC dc, int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  const RECT rect{left, top, right, bottom};
  FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

}  // namespace

void PaintCanvas(HDC dc) {
  const View view = CurrentView();
  const Presentation& p = view.picture;
  if (p.width <= 0 || p.height <= 0) return;
  FillBlack(dc, 0, 0, view.client_w, p.y);
  FillBlack(dc, 0, p.y + p.height, view.client_w, view.client_h);
  FillBlack(dc, 0, p.y, p.x, p.y + p.height);
  FillBlack(dc, p.x + p.width, p.y, view.client_w, p.y + p.height);

  // Drawn here rather than by StretchDIBits: the same pixels as every other platform, and a plain 1:1
  // copy to the screen is far cheaper where GDI stretches in software (Wine: ~30 fps at 2x against 60).
  const std::uint32_t* pixels = CanvasPixels();
  if (p.whole > 1 || !p.Exact()) {
    picture.resize(std::size_t(p.width) * std::size_t(p.height));
    scaler.Draw(p, pixels, picture.data(), p.width);
    pixels = picture.data();
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = p.width;
  info.bmiHeader.biHeight = -p.height;  // Top-down: row 0 is the top row, as in the canvas.
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, p.x, p.y, p.width, p.height, 0, 0, 0, p.height, pixels, &info, DIB_RGB_COLORS);
}

void ClientToCanvas(POINT client, int* x, int* y) {
  RoomToCanvas(CurrentView().picture, int(client.x), int(client.y), x, y);
}

}  // namespace kit::win
