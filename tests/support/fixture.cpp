#include "fixture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace fixture {
namespace {

SDL_Surface* WrapArgb(const std::uint32_t* pixels, int width, int height) {
  return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels), width, height, 32, width * 4,
                                            SDL_PIXELFORMAT_ARGB8888);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Lane: a grey belt in rows 16..64 with darker stripes every 32 columns, wood above and below.
std::vector<std::uint32_t> LanePixels() {
  std::vector<std::uint32_t> p(640 * 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 640; ++x) {
      std::uint32_t c = 0xFF806040u;
      if (y >= 16 && y <= 64) c = (x % 32 < 2) ? 0xFF505050u : 0xFF909090u;
      if (y == 0 || y == 119) c = 0xFF302010u;
      p[y * 640 + x] = c;
    }
  return p;
}

// Salmon: a white plate (ellipse) with an orange centre; transparent outside, soft alpha at the rim.
std::vector<std::uint32_t> SalmonPixels() {
  std::vector<std::uint32_t> p(64 * 48, 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const double dx = (x - 31.5) / 31.0, dy = (y - 23.5) / 22.0, d = dx * dx + dy * dy;
      if (d > 1.0) continue;
      std::uint32_t c = d < 0.3 ? kSalmonCentre : 0xFFF0F0F0u;
      if (d > 0.85) c = (c & 0x00FFFFFFu) | 0x80000000u;
      p[y * 64 + x] = c;
    }
  return p;
}

}  // namespace

bool SavePng(const std::string& path, const std::uint32_t* pixels, int width, int height) {
  SDL_Surface* s = WrapArgb(pixels, width, height);
  if (!s) return false;
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

bool SaveBmp24(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height) {
  SDL_Surface* s = WrapArgb(pixels.data(), width, height);
  if (!s) return false;
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_BGR24, 0);
  SDL_FreeSurface(s);
  if (!rgb) return false;
  const bool ok = SDL_SaveBMP(rgb, path.c_str()) == 0;
  SDL_FreeSurface(rgb);
  return ok;
}

std::vector<std::uint32_t> LoadPixels(const std::string& path, int* width, int* height) {
  SDL_Surface* s = IMG_Load(path.c_str());
  if (!s) return {};
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!argb) return {};
  std::vector<std::uint32_t> out(static_cast<std::size_t>(argb->w) * argb->h);
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(&out[static_cast<std::size_t>(y) * argb->w], static_cast<const char*>(argb->pixels) + y * argb->pitch,
                argb->w * 4);
  *width = argb->w;
  *height = argb->h;
  SDL_FreeSurface(argb);
  return out;
}

std::uint32_t EffectTileColour(int tile) {
  return 0xFF000000u | (static_cast<std::uint32_t>(40 + tile * 13) << 16) | (static_cast<std::uint32_t>(200 - tile * 9) << 8) |
         static_cast<std::uint32_t>(60 + tile * 11);
}

AssetFolder::AssetFolder() {
  char pattern[] = "/tmp/netaporon-fixture-XXXXXX";
  path_ = mkdtemp(pattern);
  std::filesystem::create_directories(path_ / "img");
  std::filesystem::create_directories(path_ / "sound");
  const auto lane = LanePixels();
  SavePng((path_ / "img/lane.png").string(), lane.data(), 640, 120);
  const auto salmon = SalmonPixels();
  SavePng((path_ / "img/salmon.png").string(), salmon.data(), 64, 48);

  // Logo: a framed box at the top; black around it is transparent.
  std::vector<std::uint32_t> logo(640 * 480, 0xFF000000u);
  for (int y = 40; y < 120; ++y)
    for (int x = 120; x < 520; ++x) logo[y * 640 + x] = (y < 44 || y > 115 || x < 124 || x > 515) ? 0xFF010101u : 0xFFE05030u;
  SaveBmp24((path_ / "img/Logo.bmp").string(), logo, 640, 480);

  // Closing sign: a 200 x 80 board with a black (transparent) window in it.
  std::vector<std::uint32_t> sign(200 * 80, 0xFF8A5A2Au);
  for (int y = 20; y < 60; ++y)
    for (int x = 40; x < 160; ++x) sign[y * 200 + x] = 0xFF000000u;
  SaveBmp24((path_ / "img/close.bmp").string(), sign, 200, 80);

  // Effect sheet: 16 tiles of 64 x 48, each a solid square of its own colour on black.
  std::vector<std::uint32_t> sheet(512 * 96, 0xFF000000u);
  for (int k = 0; k < 16; ++k)
    for (int y = 8; y < 40; ++y)
      for (int x = 16; x < 48; ++x) sheet[((k / 8) * 48 + y) * 512 + (k % 8) * 64 + x] = EffectTileColour(k);
  SaveBmp24((path_ / "img/Effect.bmp").string(), sheet, 512, 96);

  // The headless backend only needs the sounds to be readable.
  for (const char* name : {"sound/bgm.mp3", "sound/se1.mp3", "sound/se2.mp3"}) WriteFile(path_ / name, "ID3 fixture");

  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

AssetFolder::~AssetFolder() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

headless::MouseSample ScriptedPlayer(int frame) {
  if (frame == 1) return {kit::kLeftButton, 320, 240};
  if (frame < 4 || frame > 3890 || frame % 2 != 0) return {};
  return {kit::kLeftButton, (frame * 37) % 640, 40 + 120 * ((frame / 2) % 4)};
}

std::function<headless::MouseSample(int)> ClickAt(std::vector<std::pair<int, headless::MouseSample>> clicks) {
  std::map<int, headless::MouseSample> by_frame(clicks.begin(), clicks.end());
  return [by_frame](int frame) {
    auto it = by_frame.find(frame);
    return it == by_frame.end() ? headless::MouseSample{} : it->second;
  };
}

}  // namespace fixture
