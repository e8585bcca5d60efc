// PNG through stb_image. stb_image does not check chunk checksums, so the chunks are walked here first:
// a damaged critical chunk refuses the file, as a checking decoder would, instead of drawing garbage.
#include <array>
#include <cstdint>
#include <cstring>

#include "decode/image_formats.h"

#include <stb/stb_image.h>

namespace kit {
namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

const std::array<std::uint32_t, 256>& CrcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

std::uint32_t Crc32(const unsigned char* p, std::size_t n) {
  const auto& table = CrcTable();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

struct PngFacts {
  int width = 0;
  int height = 0;
  bool has_alpha = false;
};

// Walks the chunks up to IEND (or the end of the file): IHDR first with sane sides, every critical
// chunk intact. Alpha as the file states it: an alpha channel, a transparent colour (grey or true
// colour), or a palette with at least one entry that is not fully opaque.
bool ReadChunks(const unsigned char* bytes, std::size_t size, PngFacts* facts) {
  std::size_t at = 8;
  int colour_type = -1;
  bool first = true;
  while (size - at >= 12) {
    const std::uint32_t length = BigEndian32(bytes + at);
    if (length > size - at - 12) return false;  // Runs past the end of the file.
    const unsigned char* type = bytes + at + 4;
    const unsigned char* data = type + 4;
    const bool critical = (type[0] & 0x20) == 0;
    if (critical && Crc32(type, 4 + std::size_t{length}) != BigEndian32(data + length)) return false;
    if (first != (std::memcmp(type, "IHDR", 4) == 0)) return false;
    if (first) {
      if (length < 13) return false;
      const std::uint32_t w = BigEndian32(data), h = BigEndian32(data + 4);
      if (w == 0 || h == 0 || w > std::uint32_t(kMaxImageSide) || h > std::uint32_t(kMaxImageSide)) return false;
      facts->width = int(w);
      facts->height = int(h);
      colour_type = data[9];
      facts->has_alpha = (colour_type & 4) != 0;
      first = false;
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (colour_type == 3) {
        for (std::uint32_t i = 0; i < length; ++i) facts->has_alpha |= data[i] != 255;
      } else {
        facts->has_alpha = true;
      }
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      return true;
    }
    at += 12 + std::size_t{length};
  }
  return !first;  // A file cut short after its image data: the decoder decides.
}

}  // namespace

std::optional<DecodedImage> DecodePng(const unsigned char* bytes, std::size_t size) {
  PngFacts facts;
  if (size < 8 || size > 0x7FFFFFFF || !ReadChunks(bytes, size, &facts)) return std::nullopt;
  int width = 0, height = 0, channels = 0;
  stbi_uc* rgba = stbi_load_from_memory(bytes, int(size), &width, &height, &channels, 4);
  if (rgba == nullptr) return std::nullopt;
  DecodedImage image;
  if (width == facts.width && height == facts.height) {
    image.width = width;
    image.height = height;
    image.has_alpha = facts.has_alpha;
    image.pixels.resize(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      const stbi_uc* p = rgba + 4 * i;
      image.pixels[i] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
  }
  stbi_image_free(rgba);
  if (image.pixels.empty()) return std::nullopt;
  return image;
}

}  // namespace kit
