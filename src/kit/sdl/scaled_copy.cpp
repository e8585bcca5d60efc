// The canvas into the window's own surface (the path without a GPU renderer): the view's picture drawn by
// the shared scaler (whole squares, or the sharp enlargement smoothly reduced), black around it.
#include <vector>

#include "sdl/sdl_backend.h"

namespace kit::sdl {
namespace {

SharpScaler scaler;
std::vector<std::uint32_t> picture;  // For PictureOf and for surfaces in another format.

void FillBlack(SDL_Surface* surface, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  SDL_Rect rect{x, y, w, h};
  SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, 0, 0, 0));
}

}  // namespace

const std::uint32_t* PictureOf(const std::uint32_t* canvas) {
  const Presentation& p = CurrentView().picture;
  picture.resize(std::size_t(p.width) * std::size_t(p.height));
  scaler.Draw(p, canvas, picture.data(), p.width);
  return picture.data();
}

void CopyCanvasToSurface(SDL_Surface* surface, const std::uint32_t* canvas) {
  const Presentation& p = CurrentView().picture;
  // The view follows the window's size, which should be the surface's; a picture that would not fit (the
  // surface not yet resized) waits for the next frame.
  if (p.width <= 0 || p.height <= 0 || p.x < 0 || p.y < 0 || p.x + p.width > surface->w ||
      p.y + p.height > surface->h)
    return;
  FillBlack(surface, 0, 0, surface->w, p.y);
  FillBlack(surface, 0, p.y + p.height, surface->w, surface->h - p.y - p.height);
  FillBlack(surface, 0, p.y, p.x, p.height);
  FillBlack(surface, p.x + p.width, p.y, surface->w - p.x - p.width, p.height);

  auto* pixels = static_cast<Uint8*>(surface->pixels) + p.y * surface->pitch + p.x * surface->format->BytesPerPixel;
  const Uint32 target = surface->format->format;
  if (target == SDL_PIXELFORMAT_RGB888 && surface->pitch % 4 == 0) {
    // The canvas is 0xFFRRGGBB: on the usual XRGB8888 surface the same bytes, drawn in place.
    scaler.Draw(p, canvas, reinterpret_cast<std::uint32_t*>(pixels), surface->pitch / 4);
    return;
  }
  SDL_ConvertPixels(p.width, p.height, SDL_PIXELFORMAT_ARGB8888, PictureOf(canvas), p.width * 4, target, pixels,
                    surface->pitch);
}

}  // namespace kit::sdl
