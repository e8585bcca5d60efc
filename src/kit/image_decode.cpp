#include "image_decode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace kit {
namespace {

enum class Format { Unknown, Png, Bmp, Jpeg };

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::int32_t LittleEndian32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                                   (std::uint32_t{p[3]} << 24));
}

bool SideOk(long long side) { return side > 0 && side <= kMaxImageSide; }

// Reads the format and, where the header states it, the claimed size; refuses absurd sizes up front.
Format Sniff(const std::vector<unsigned char>& head, bool* size_ok) {
  *size_ok = true;
  const auto n = head.size();
  if (n >= 24 && std::memcmp(head.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
    *size_ok = SideOk(BigEndian32(&head[16])) && SideOk(BigEndian32(&head[20]));
    return Format::Png;
  }
  if (n >= 26 && head[0] == 'B' && head[1] == 'M') {
    // As SDL reads it: a 12-byte header has 16-bit sides, any header of 40 bytes or more 32-bit ones
    // (the height negative for top-down rows). Any other header states no size we could check: refused.
    const auto header_size = static_cast<std::uint32_t>(LittleEndian32(&head[14]));
    if (header_size == 12) {
      *size_ok = SideOk(head[18] | head[19] << 8) && SideOk(head[20] | head[21] << 8);
    } else if (header_size >= 40) {
      const long long height = LittleEndian32(&head[22]);
      *size_ok = SideOk(LittleEndian32(&head[18])) && SideOk(height < 0 ? -height : height);
    } else {
      *size_ok = false;
    }
    return Format::Bmp;
  }
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
    // Walk the marker segments up to the frame header (SOF0..SOF15 except DHT, JPG and DAC). A frame
    // header not found in the head leaves the size unknown, and then the file is refused.
    *size_ok = false;
    std::size_t i = 2;
    while (i + 9 <= n && head[i] == 0xFF) {
      if (head[i + 1] == 0xFF) {  // Fill bytes may stand before any marker.
        ++i;
        continue;
      }
      const unsigned char marker = head[i + 1];
      const std::size_t length = (std::size_t{head[i + 2]} << 8) | head[i + 3];
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        const int height = (head[i + 5] << 8) | head[i + 6];
        const int width = (head[i + 7] << 8) | head[i + 8];
        *size_ok = SideOk(width) && SideOk(height);
        break;
      }
      i += 2 + length;
    }
    return Format::Jpeg;
  }
  return Format::Unknown;
}

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The file as the decoders read it, with one difference from SDL_RWFromFP: what a read cannot fill from
// the file is zeroed. SDL_image's PNG reader ignores short reads, so libpng would go on parsing whatever its
// buffer held before; a chunk whose length runs past the end of the file then repeats forever. Zeros make
// an invalid chunk and end the decode. The count returned stays the true one, so the BMP and JPEG readers
// still see the end of the file.
std::FILE* FileOf(SDL_RWops* rw) { return static_cast<std::FILE*>(rw->hidden.unknown.data1); }

Sint64 SDLCALL FileSize(SDL_RWops* rw) {
  std::FILE* file = FileOf(rw);
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file);
  std::fseek(file, at, SEEK_SET);
  return size;
}

Sint64 SDLCALL FileSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  const int origin = whence == RW_SEEK_SET ? SEEK_SET : whence == RW_SEEK_CUR ? SEEK_CUR : SEEK_END;
  if (std::fseek(FileOf(rw), static_cast<long>(offset), origin) != 0) return SDL_SetError("seek failed");
  return std::ftell(FileOf(rw));
}

size_t SDLCALL FileRead(SDL_RWops* rw, void* destination, size_t size, size_t count) {
  if (size == 0 || count == 0) return 0;
  const std::size_t wanted = size * count;
  const std::size_t got = std::fread(destination, 1, wanted, FileOf(rw));
  if (got < wanted) std::memset(static_cast<unsigned char*>(destination) + got, 0, wanted - got);
  return got / size;
}

size_t SDLCALL FileWrite(SDL_RWops*, const void*, size_t, size_t) { return 0; }

int SDLCALL FileClose(SDL_RWops* rw) {  // The FILE belongs to the caller.
  SDL_FreeRW(rw);
  return 0;
}

SDL_RWops* ZeroPaddedReader(std::FILE* file) {
  SDL_RWops* rw = SDL_AllocRW();
  if (rw == nullptr) return nullptr;
  rw->size = FileSize;
  rw->seek = FileSeek;
  rw->read = FileRead;
  rw->write = FileWrite;
  rw->close = FileClose;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = file;
  return rw;
}

}  // namespace

std::optional<DecodedImage> DecodeImageFile(const char* path) {
  if (path == nullptr) return std::nullopt;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
  if (!file) return std::nullopt;
  std::vector<unsigned char> head(64 * 1024);
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  bool size_ok = false;
  const Format format = Sniff(head, &size_ok);
  if (format == Format::Unknown || !size_ok) return std::nullopt;
  std::rewind(file.get());

  SDL_RWops* rw = ZeroPaddedReader(file.get());
  if (rw == nullptr) return std::nullopt;
  SurfacePtr surface;
  switch (format) {
    case Format::Png: surface.reset(IMG_LoadPNG_RW(rw)); break;
    case Format::Jpeg: surface.reset(IMG_LoadJPG_RW(rw)); break;
    case Format::Bmp: surface.reset(SDL_LoadBMP_RW(rw, 0)); break;
    case Format::Unknown: break;
  }
  SDL_RWclose(rw);
  if (!surface || !SideOk(surface->w) || !SideOk(surface->h)) return std::nullopt;

  const bool has_alpha = SDL_ISPIXELFORMAT_ALPHA(surface->format->format) || SDL_HasColorKey(surface.get());
  // A colour key becomes alpha 0 in the conversion, so keyed images are treated as alpha images.
  SurfacePtr argb(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) return std::nullopt;

  DecodedImage image;
  image.width = argb->w;
  image.height = argb->h;
  image.has_alpha = has_alpha;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  if (SDL_LockSurface(argb.get()) != 0) return std::nullopt;
  for (int y = 0; y < image.height; ++y)
    std::memcpy(&image.pixels[static_cast<std::size_t>(y) * image.width],
                static_cast<const unsigned char*>(argb->pixels) + static_cast<std::size_t>(y) * argb->pitch,
                sizeof(std::uint32_t) * image.width);
  SDL_UnlockSurface(argb.get());
  if (!has_alpha)  // No alpha channel: exact black is left out, everything else is opaque.
    for (auto& p : image.pixels) p = (p & 0x00FFFFFFu) == 0 ? 0u : (p | 0xFF000000u);
  return image;
}

}  // namespace kit
