// DDS: the first picture of the file (its largest mip level, or a cube map's first face), stored either as
// plain RGB/RGBA/luminance described by bit masks, or compressed as DXT1, DXT3 or DXT5. Everything the
// header states is checked against the bytes really present before anything is allocated.
#include <cstdint>
#include <optional>

#include "decode/image_bytes.h"
#include "decode/image_formats.h"

namespace kit {
namespace {

constexpr std::uint64_t kDataAt = 4 + 124;  // Magic, then the header.
// Pixel format flags.
constexpr std::uint32_t kAlphaPixels = 0x1, kFourCc = 0x4, kRgb = 0x40, kLuminance = 0x20000;

constexpr std::uint32_t FourCc(const char (&code)[5]) {
  return std::uint32_t(static_cast<unsigned char>(code[0])) | std::uint32_t(static_cast<unsigned char>(code[1])) << 8 |
         std::uint32_t(static_cast<unsigned char>(code[2])) << 16 | std::uint32_t(static_cast<unsigned char>(code[3])) << 24;
}

// A channel given by a bit mask, stretched to 0..255 (rounded); a missing mask reads as `absent`.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Channel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    while ((m >> shift & 1u) == 0) ++shift;
    while (shift + bits < 32 && (m >> (shift + bits) & 1u) != 0) ++bits;
  }
  std::uint32_t Of(std::uint32_t pixel, std::uint32_t absent) const {
    if (bits == 0) return absent;
    const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
    return static_cast<std::uint32_t>((std::uint64_t{(pixel & mask) >> shift} * 510 / max + 1) / 2);
  }
};

// Masks must be runs of set bits that do not overlap.
bool MasksValid(const std::uint32_t (&masks)[4], int bits) {
  std::uint32_t seen = 0;
  for (const std::uint32_t m : masks) {
    if ((m & seen) != 0) return false;
    if (bits < 32 && (m >> bits) != 0) return false;
    const std::uint32_t low = m & (~m + 1);  // Lowest set bit.
    if (m != 0 && ((m + low) & m) != 0) return false;  // Not one run.
    seen |= m;
  }
  return true;
}

// A 5-6-5 colour to 8-bit channels.
void Unpack565(std::uint32_t c, std::uint32_t rgb[3]) {
  const std::uint32_t r = c >> 11 & 0x1F, g = c >> 5 & 0x3F, b = c & 0x1F;
  rgb[0] = r << 3 | r >> 2;
  rgb[1] = g << 2 | g >> 4;
  rgb[2] = b << 3 | b >> 2;
}

// The colour part of a DXT block: four colours, the last transparent black in DXT1's 3-colour mode.
void ColourBlock(const unsigned char* block, bool dxt1, std::uint32_t out[16]) {
  const std::uint32_t c0 = block[0] | std::uint32_t{block[1]} << 8, c1 = block[2] | std::uint32_t{block[3]} << 8;
  std::uint32_t a[3], b[3], colours[4];
  Unpack565(c0, a);
  Unpack565(c1, b);
  colours[0] = Argb(255, a[0], a[1], a[2]);
  colours[1] = Argb(255, b[0], b[1], b[2]);
  if (c0 > c1 || !dxt1) {
    colours[2] = Argb(255, (2 * a[0] + b[0] + 1) / 3, (2 * a[1] + b[1] + 1) / 3, (2 * a[2] + b[2] + 1) / 3);
    colours[3] = Argb(255, (a[0] + 2 * b[0] + 1) / 3, (a[1] + 2 * b[1] + 1) / 3, (a[2] + 2 * b[2] + 1) / 3);
  } else {
    colours[2] = Argb(255, (a[0] + b[0] + 1) / 2, (a[1] + b[1] + 1) / 2, (a[2] + b[2] + 1) / 2);
    colours[3] = 0;
  }
  const std::uint32_t indices = block[4] | std::uint32_t{block[5]} << 8 | std::uint32_t{block[6]} << 16 | std::uint32_t{block[7]} << 24;
  for (int i = 0; i < 16; ++i) out[i] = colours[indices >> (2 * i) & 3];
}

// DXT5's alpha: two end points and 3-bit indices into 8 levels (or 6 levels plus 0 and 255).
void InterpolatedAlpha(const unsigned char* block, std::uint32_t out[16]) {
  const std::uint32_t a0 = block[0], a1 = block[1];
  std::uint32_t levels[8] = {a0, a1};
  if (a0 > a1) {
    for (std::uint32_t i = 2; i < 8; ++i) levels[i] = ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
  } else {
    for (std::uint32_t i = 2; i < 6; ++i) levels[i] = ((6 - i) * a0 + (i - 1) * a1 + 2) / 5;
    levels[6] = 0, levels[7] = 255;
  }
  std::uint64_t indices = 0;
  for (int i = 0; i < 6; ++i) indices |= std::uint64_t{block[2 + i]} << (8 * i);
  for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0x00FFFFFFu) | levels[indices >> (3 * i) & 7] << 24;
}

}  // namespace

std::optional<DecodedImage> DecodeDds(const unsigned char* bytes, std::size_t size) {
  const ByteView file{bytes, size};
  if (size < kDataAt || file.Le32(0) != FourCc("DDS ") || file.Le32(4) != 124 || file.Le32(76) != 32) return std::nullopt;
  const std::uint32_t height = file.Le32(12), width = file.Le32(16);
  if (width == 0 || width > kMaxImageSide || height == 0 || height > kMaxImageSide) return std::nullopt;
  const std::uint32_t flags = file.Le32(80), four_cc = file.Le32(84), bit_count = file.Le32(88);
  const std::uint32_t masks[4] = {file.Le32(92), file.Le32(96), file.Le32(100), file.Le32(104)};

  DecodedImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);

  if ((flags & kFourCc) != 0) {
    const bool dxt1 = four_cc == FourCc("DXT1");
    if (!dxt1 && four_cc != FourCc("DXT3") && four_cc != FourCc("DXT5")) return std::nullopt;
    const std::uint32_t across = (width + 3) / 4, down = (height + 3) / 4;
    const std::uint64_t block_bytes = dxt1 ? 8 : 16;
    if (!file.Has(kDataAt, std::uint64_t{across} * down * block_bytes)) return std::nullopt;
    image.pixels.resize(std::size_t{width} * height);
    bool transparent = false;
    for (std::uint32_t by = 0; by < down; ++by)
      for (std::uint32_t bx = 0; bx < across; ++bx) {
        const unsigned char* block = bytes + kDataAt + (std::uint64_t{by} * across + bx) * block_bytes;
        std::uint32_t texels[16];
        ColourBlock(dxt1 ? block : block + 8, dxt1, texels);
        if (four_cc == FourCc("DXT3")) {
          for (int i = 0; i < 16; ++i)
            texels[i] = (texels[i] & 0x00FFFFFFu) | (std::uint32_t{block[i / 2]} >> (4 * (i % 2)) & 0xF) * 17 << 24;
        } else if (!dxt1) {
          InterpolatedAlpha(block, texels);
        }
        for (int i = 0; i < 16; ++i) {
          const std::uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
          if (x >= width || y >= height) continue;
          image.pixels[std::size_t{y} * width + x] = texels[i];
          transparent |= (texels[i] >> 24) == 0;
        }
      }
    // DXT1 carries alpha when the header says so or a block uses its transparent colour; otherwise it is
    // an opaque picture like any other without alpha.
    image.has_alpha = !dxt1 || (flags & kAlphaPixels) != 0 || transparent;
    return image;
  }

  // Uncompressed: RGB with an optional alpha mask, or luminance with optional alpha, in rows of whole bytes.
  if ((flags & (kRgb | kLuminance)) == 0) return std::nullopt;
  if (bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32) return std::nullopt;
  const std::uint32_t alpha_mask = (flags & kAlphaPixels) != 0 ? masks[3] : 0;
  const std::uint32_t used[4] = {masks[0], (flags & kRgb) != 0 ? masks[1] : 0, (flags & kRgb) != 0 ? masks[2] : 0, alpha_mask};
  if (used[0] == 0 || !MasksValid(used, static_cast<int>(bit_count))) return std::nullopt;
  const std::uint64_t pixel_bytes = bit_count / 8;
  const std::uint64_t row_bytes = pixel_bytes * width;
  if (!file.Has(kDataAt, row_bytes * height)) return std::nullopt;
  const Channel red(used[0]), green(used[1]), blue(used[2]), alpha(used[3]);
  const bool luminance = (flags & kRgb) == 0;
  image.has_alpha = alpha_mask != 0;
  image.pixels.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = bytes + kDataAt + y * row_bytes + x * pixel_bytes;
      std::uint32_t v = 0;
      for (std::uint64_t i = 0; i < pixel_bytes; ++i) v |= std::uint32_t{p[i]} << (8 * i);
      const std::uint32_t r = red.Of(v, 0);
      image.pixels[std::size_t{y} * width + x] =
          luminance ? Argb(alpha.Of(v, 255), r, r, r) : Argb(alpha.Of(v, 255), r, green.Of(v, 0), blue.Of(v, 0));
    }
  return image;
}

}  // namespace kit
