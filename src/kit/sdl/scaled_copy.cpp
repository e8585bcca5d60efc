// The canvas into the window's own surface (the path without a GPU renderer): enlarged by whole factors
// with every canvas pixel an exact square, in place in the view, with black around it.
#include <algorithm>
#include <cstring>

#include "sdl_backend.h"

namespace kit::sdl {
namespace {

void FillBlack(SDL_Surface* surface, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  SDL_Rect rect{x, y, w, h};
  SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, 0, 0, 0));
}

}  // namespace

void CopyCanvasToSurface(SDL_Surface* surface, const std::uint32_t* canvas) {
  const View& view = CurrentView();
  const int s = view.scale;
  // What of the enlarged canvas fits the surface (a window manager may force another size).
  const int w = std::min(kScreenWidth * s, surface->w - view.x);
  const int h = std::min(kScreenHeight * s, surface->h - view.y);
  if (w <= 0 || h <= 0) return;
  FillBlack(surface, 0, 0, surface->w, view.y);
  FillBlack(surface, 0, view.y + h, surface->w, surface->h - view.y - h);
  FillBlack(surface, 0, view.y, view.x, h);
  FillBlack(surface, view.x + w, view.y, surface->w - view.x - w, h);

  constexpr int kPitch = kScreenWidth * int(sizeof(std::uint32_t));
  const Uint32 target = surface->format->format;
  auto* pixels = static_cast<Uint8*>(surface->pixels);
  if (s == 1 || target != SDL_PIXELFORMAT_RGB888) {
    // The canvas is 0xFFRRGGBB: on the usual XRGB8888 surface the same bytes, onto any other converted;
    // enlarged, other formats go through SDL's nearest-pixel stretch.
    const Uint32 source = target == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
    if (s == 1) {
      SDL_ConvertPixels(w, h, source, canvas, kPitch,
                        target, pixels + view.y * surface->pitch + view.x * surface->format->BytesPerPixel,
                        surface->pitch);
      return;
    }
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(canvas), kScreenWidth,
                                                           kScreenHeight, 32, kPitch, SDL_PIXELFORMAT_ARGB8888);
    if (from == nullptr) return;
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_Rect to{view.x, view.y, kScreenWidth * s, kScreenHeight * s};
    SDL_BlitScaled(from, nullptr, surface, &to);
    SDL_FreeSurface(from);
    return;
  }
  // XRGB8888 enlarged: each canvas row widened once, then copied to the rows below it.
  for (int cy = 0; cy * s < h; ++cy) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + (view.y + cy * s) * surface->pitch) + view.x;
    const std::uint32_t* from = canvas + cy * kScreenWidth;
    for (int x = 0; x < w; ++x) row[x] = from[x / s];
    for (int k = 1; k < s && cy * s + k < h; ++k)
      std::memcpy(pixels + (view.y + cy * s + k) * surface->pitch + view.x * 4, row, std::size_t(w) * 4);
  }
}

}  // namespace kit::sdl
