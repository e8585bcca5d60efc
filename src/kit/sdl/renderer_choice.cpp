// Picking how frames reach the screen. OpenGL is only worth it on a real GPU: Mesa's software rasterisers
// (llvmpipe, softpipe, swrast — what Xvfb, VNC and GPU-less machines get) spend several times more CPU per
// frame than copying the canvas into the window's own surface in the X server's shared memory.
#include <sys/stat.h>

#include <cstring>

#include "sdl/sdl_backend.h"

namespace kit::sdl {
namespace {

bool Exists(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0;
}

// Without a DRI render node or the NVIDIA device there is no GPU for OpenGL to use.
bool MayHaveGpu() {
  return Exists("/dev/dri/renderD128") || Exists("/dev/dri/card0") || Exists("/dev/nvidiactl");
}

bool IsSoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  const auto* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (name == nullptr) return false;
  return std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr ||
         std::strstr(name, "swrast") != nullptr || std::strstr(name, "Software Rasterizer") != nullptr;
}

bool NameIs(SDL_Renderer* renderer, const char* name) {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(renderer, &info) == 0 && std::strcmp(info.name, name) == 0;
}

}  // namespace

RendererChoice ChooseRenderer(SDL_Window*& window, const std::string& caption_utf8) {
  // A renderer named in SDL_RENDER_DRIVER is the user's choice: take it as it comes.
  if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    return {renderer, renderer != nullptr && NameIs(renderer, "software")};
  }
  if (MayHaveGpu()) {
    if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED |
                                                                    SDL_RENDERER_PRESENTVSYNC)) {
      if (!IsSoftwareGl(renderer)) return {renderer, false};
      // The OpenGL renderer made the window an OpenGL one: start again from a plain window.
      SDL_DestroyRenderer(renderer);
      const Uint32 flags = SDL_GetWindowFlags(window) & ~Uint32(SDL_WINDOW_OPENGL);
      int w = kScreenWidth, h = kScreenHeight;
      SDL_GetWindowSize(window, &w, &h);
      SDL_DestroyWindow(window);
      window = SDL_CreateWindow(caption_utf8.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
      if (window == nullptr) return {};
    }
  }
  // No renderer: the canvas is copied straight into the window surface, which SDL would otherwise put
  // behind an OpenGL texture again.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return {nullptr, true};
}

}  // namespace kit::sdl
