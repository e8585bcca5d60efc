// Stand-ins until the portable BMP, TGA and DDS decoders land: BMP through SDL as before.
#include <SDL.h>

#include <cstring>

#include "image_formats.h"

namespace kit {

namespace {
std::int32_t LittleEndian32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                                   (std::uint32_t{p[3]} << 24));
}
bool SideOk(long long side) { return side > 0 && side <= kMaxImageSide; }
}  // namespace

std::optional<DecodedImage> DecodeBmp(const unsigned char* bytes, std::size_t size) {
  // 26 bytes are the 14-byte file header plus the smallest info header, 12 bytes, so every header
  // read below stays in bounds.
  if (size < 26) return std::nullopt;
  const auto header_size = static_cast<std::uint32_t>(LittleEndian32(&bytes[14]));
  if (header_size == 12) {
    // The 12-byte header stores its sides as unsigned 16-bit values; the longer ones use signed
    // 32-bit.
    if (!SideOk(bytes[18] | bytes[19] << 8) || !SideOk(bytes[20] | bytes[21] << 8)) return std::nullopt;
  } else if (header_size >= 40) {
    // Negative means rows stored top down. Widening first keeps the negation from overflowing:
    // -2147483648 becomes 2147483648, which SideOk refuses.
    const long long height = LittleEndian32(&bytes[22]);
    if (!SideOk(LittleEndian32(&bytes[18])) || !SideOk(height < 0 ? -height : height)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // DecodeImage caps size at 512 MiB, so it fits an int.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes, int(size));
  // The 1 makes SDL close rw even when loading fails.
  SDL_Surface* surface = rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
  if (surface == nullptr) return std::nullopt;
  // Taken before conversion, because ARGB8888 itself always counts as having alpha.
  const bool has_alpha = SDL_ISPIXELFORMAT_ALPHA(surface->format->format);
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(surface);
  if (argb == nullptr) return std::nullopt;
  DecodedImage image;
  image.width = argb->w;
  image.height = argb->h;
  image.has_alpha = has_alpha;
  image.pixels.resize(std::size_t(argb->w) * argb->h);
  // Copied by row, since pitch may exceed 4 * w while image.pixels has no padding.
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(&image.pixels[std::size_t(y) * argb->w], static_cast<unsigned char*>(argb->pixels) + y * argb->pitch,
                4 * std::size_t(argb->w));
  SDL_FreeSurface(argb);
  return image;
}

std::optional<DecodedImage> DecodeTga(const unsigned char*, std::size_t) { return std::nullopt; }
std::optional<DecodedImage> DecodeDds(const unsigned char*, std::size_t) { return std::nullopt; }

}  // namespace kit
