// The game's one window: the 640 x 480 canvas at the desktop's whole scale factor, centred on the
// primary screen, with the GPU renderer and streaming texture the canvas goes through, or without a GPU
// its own surface.
#include <algorithm>

#include "decode/image_decode.h"
#include "sdl/sdl_backend.h"

// After the kit's headers: Xlib defines macros (None, Bool) that would clash with their names.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kit::sdl {

// The game's icon as a PNG file's bytes, generated at build time from assets/icons (see icon/).
extern const unsigned char kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
SDL_Texture* picture_texture = nullptr;  // The smoothly reduced picture, at its size (PictureTexture).
int picture_w = 0, picture_h = 0;
int scale = 1;

// Puts the client area's top-left at ((screen - outer) / 2) of the primary screen, never off its top-left.
// Returns whether the frame's size was known (X window managers tell it only once the window is mapped).
bool Centre() {
  SDL_Rect screen{};
  if (SDL_GetDisplayBounds(0, &screen) != 0) return true;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  const int outer_w = kScreenWidth * scale + left + right;
  const int outer_h = kScreenHeight * scale + top + bottom;
  SDL_SetWindowPosition(window, screen.x + std::max(0, (screen.w - outer_w) / 2),
                        screen.y + std::max(0, (screen.h - outer_h) / 2));
  return top + left + bottom + right > 0;
}

// An X window manager reports the frame only after mapping: wait briefly for it (events stay queued for
// the game's pump), then place the window again with the frame counted. Without a window manager there
// is no frame and the first placement stands.
void CentreOnceFramed() {
  const Uint32 give_up = SDL_GetTicks() + 200;
  while (!SDL_TICKS_PASSED(SDL_GetTicks(), give_up)) {
    SDL_PumpEvents();
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 && top + left + bottom + right > 0) {
      Centre();
      return;
    }
    SDL_Delay(2);
  }
}

// Shows the game's own art in title bars, task bars and docks. A window without it still works.
void SetIcon() {
  const std::optional<DecodedImage> icon = DecodeImage(kWindowIconPng, kWindowIconPngSize);
  if (!icon) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint32_t*>(icon->pixels.data()), icon->width, icon->height, 32,
      icon->width * int(sizeof(std::uint32_t)), SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);  // SDL keeps its own copy.
  SDL_FreeSurface(surface);
}

bool IsAscii(const char* text) {
  for (; *text != '\0'; ++text)
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  return true;
}

// SDL puts the title's UTF-8 bytes into the legacy WM_NAME, whose type (STRING) says Latin-1, so a task
// bar that reads only WM_NAME shows mojibake. A title beyond ASCII is replaced there by the window's class
// name (the program's name); _NET_WM_NAME, which desktops read first, keeps the real title.
void LabelLegacyTitle(const std::string& caption_utf8) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (IsAscii(caption_utf8.c_str()) || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return;
  XClassHint hint{};
  if (XGetClassHint(info.info.x11.display, info.info.x11.window, &hint) == 0) return;
  if (hint.res_class != nullptr && IsAscii(hint.res_class)) {
    XStoreName(info.info.x11.display, info.info.x11.window, hint.res_class);
    XFlush(info.info.x11.display);
  }
  XFree(hint.res_name);
  XFree(hint.res_class);
}

}  // namespace

bool OpenWindow(const std::string& caption_utf8) {
  // The texture is never scaled, but nearest sampling keeps any renderer from smoothing it regardless.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Not resizable: the window manager then offers neither a sizing border nor maximise.
  scale = DesktopScale();
  window = SDL_CreateWindow(caption_utf8.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                            kScreenWidth * scale, kScreenHeight * scale, SDL_WINDOW_HIDDEN);
  if (window == nullptr) return false;
  const RendererChoice choice = ChooseRenderer(window, caption_utf8);
  renderer = choice.renderer;
  if (renderer != nullptr) {
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                kScreenHeight);
    if (texture != nullptr) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  }
  const bool can_show = renderer != nullptr ? texture != nullptr : window != nullptr && SDL_GetWindowSurface(window);
  if (!can_show) {
    CloseWindow();
    return false;
  }
  LabelLegacyTitle(caption_utf8);  // After the renderer, which may have made the X window anew.
  SetIcon();
  ResetFullscreen();
  NoteWindowSize();
  const bool frame_known = Centre();
  SDL_ShowWindow(window);
  if (!frame_known) CentreOnceFramed();
  SDL_RaiseWindow(window);
  StartPacing(window, choice.paced_by_kit);
  return true;
}

void CloseWindow() {
  if (picture_texture != nullptr) SDL_DestroyTexture(picture_texture);
  picture_texture = nullptr;
  picture_w = picture_h = 0;
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
}

SDL_Window* TheWindow() { return window; }
SDL_Renderer* TheRenderer() { return renderer; }
SDL_Texture* TheTexture() { return texture; }

SDL_Texture* PictureTexture(int w, int h) {
  if (renderer == nullptr || w <= 0 || h <= 0) return nullptr;
  if (picture_texture != nullptr && picture_w == w && picture_h == h) return picture_texture;
  if (picture_texture != nullptr) SDL_DestroyTexture(picture_texture);
  picture_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (picture_texture != nullptr) SDL_SetTextureBlendMode(picture_texture, SDL_BLENDMODE_NONE);
  picture_w = picture_texture != nullptr ? w : 0;
  picture_h = picture_texture != nullptr ? h : 0;
  return picture_texture;
}

}  // namespace kit::sdl

namespace kit {

Window* MainWindow() { return reinterpret_cast<Window*>(sdl::TheWindow()); }

}  // namespace kit
