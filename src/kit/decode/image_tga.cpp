// TGA: colour-mapped, true-colour and grey images, plain or run-length encoded. TGA has no magic number, so
// the header is checked strictly (known type, colour map fields that fit the type, a depth the type can
// have, sane sides, data that is really there) and arbitrary bytes are rarely taken for a picture. Alpha
// comes only from what the header declares: the descriptor's attribute bits. The TGA 2.0 footer and
// extension area are never read.
#include <cstdint>
#include <optional>
#include <vector>

#include "decode/image_bytes.h"
#include "decode/image_formats.h"

namespace kit {
namespace {

constexpr std::uint64_t kHeaderSize = 18;

enum class Pixels { Rgb15, Argb1555, Rgb24, Argb32, Grey8, GreyAlpha16 };

// A colour of 2, 3 or 4 bytes (little-endian, blue first) or a grey level, as 0xAARRGGBB.
std::uint32_t ColourOf(Pixels kind, const unsigned char* p) {
  auto five = [](std::uint32_t v) { return (v << 3 | v >> 2) & 0xFF; };
  switch (kind) {
    case Pixels::Rgb15:
    case Pixels::Argb1555: {
      const std::uint32_t v = p[0] | std::uint32_t{p[1]} << 8;
      const std::uint32_t a = kind == Pixels::Rgb15 || (v & 0x8000) != 0 ? 255 : 0;
      return Argb(a, five(v >> 10 & 0x1F), five(v >> 5 & 0x1F), five(v & 0x1F));
    }
    case Pixels::Rgb24: return Argb(255, p[2], p[1], p[0]);
    case Pixels::Argb32: return Argb(p[3], p[2], p[1], p[0]);
    case Pixels::Grey8: return Argb(255, p[0], p[0], p[0]);
    case Pixels::GreyAlpha16: return Argb(p[1], p[0], p[0], p[0]);
  }
  return 0;
}

// The layout of a pixel or colour map entry of `bits` bits with `alpha_bits` attribute bits, if valid.
std::optional<Pixels> ColourLayout(int bits, int alpha_bits) {
  if (bits == 15 && alpha_bits == 0) return Pixels::Rgb15;
  if (bits == 16 && alpha_bits <= 1) return alpha_bits == 1 ? Pixels::Argb1555 : Pixels::Rgb15;
  if (bits == 24 && alpha_bits == 0) return Pixels::Rgb24;
  if (bits == 32 && alpha_bits == 0) return Pixels::Rgb24;  // The fourth byte is unused: read as 24-bit.
  if (bits == 32 && alpha_bits == 8) return Pixels::Argb32;
  return std::nullopt;
}

int BytesOf(int bits) { return (bits + 7) / 8; }

}  // namespace

std::optional<DecodedImage> DecodeTga(const unsigned char* bytes, std::size_t size) {
  const ByteView file{bytes, size};
  if (size < kHeaderSize) return std::nullopt;
  const std::uint32_t id_length = bytes[0], map_type = bytes[1], image_type = bytes[2];
  const std::uint32_t map_first = file.Le16(3), map_length = file.Le16(5), map_bits = bytes[7];
  const int width = static_cast<int>(file.Le16(12)), height = static_cast<int>(file.Le16(14));
  const int depth = bytes[16], descriptor = bytes[17];
  const int alpha_bits = descriptor & 0x0F;
  const bool right_to_left = (descriptor & 0x10) != 0, top_down = (descriptor & 0x20) != 0;

  const bool rle = image_type >= 9;
  const std::uint32_t base_type = rle ? image_type - 8 : image_type;
  if (image_type != 1 && image_type != 2 && image_type != 3 && image_type != 9 && image_type != 10 && image_type != 11)
    return std::nullopt;
  if ((descriptor & 0xC0) != 0) return std::nullopt;  // Interleaved rows: never written by anything current.
  if (width <= 0 || width > kMaxImageSide || height <= 0 || height > kMaxImageSide) return std::nullopt;

  // The colour map: required by colour-mapped images, allowed (and skipped) before true-colour ones, and
  // with no length at all when the header says there is none.
  if (map_type > 1 || (base_type == 1 && map_type != 1)) return std::nullopt;
  std::uint64_t map_bytes = 0;
  std::optional<Pixels> map_layout;
  if (map_type == 1) {
    map_layout = ColourLayout(static_cast<int>(map_bits), base_type == 1 ? alpha_bits : (map_bits == 32 ? 8 : map_bits == 16));
    if (!map_layout || map_length == 0 || map_first + map_length > 65536) return std::nullopt;
    map_bytes = std::uint64_t{map_length} * BytesOf(static_cast<int>(map_bits));
  } else if (map_length != 0 || map_first != 0 || (map_bits != 0 && map_bits != 15 && map_bits != 16 && map_bits != 24 && map_bits != 32)) {
    return std::nullopt;
  }

  // What each pixel holds, by image type.
  std::optional<Pixels> layout;
  bool has_alpha = false;
  if (base_type == 1) {
    if (depth != 8 && depth != 16) return std::nullopt;
    has_alpha = map_layout == Pixels::Argb1555 || map_layout == Pixels::Argb32;
  } else if (base_type == 2) {
    layout = ColourLayout(depth, alpha_bits);
    if (!layout) return std::nullopt;
    has_alpha = layout == Pixels::Argb1555 || layout == Pixels::Argb32;
  } else {
    if (depth == 8 && alpha_bits == 0) layout = Pixels::Grey8;
    else if (depth == 16 && alpha_bits == 8) layout = Pixels::GreyAlpha16;
    else return std::nullopt;
    has_alpha = layout == Pixels::GreyAlpha16;
  }
  const int pixel_bytes = BytesOf(depth);

  const std::uint64_t map_at = kHeaderSize + id_length;
  std::uint64_t at = map_at + map_bytes;
  if (!file.Has(map_at, map_bytes)) return std::nullopt;
  std::vector<std::uint32_t> map;
  if (base_type == 1) {
    map.resize(map_length);
    const int entry_bytes = BytesOf(static_cast<int>(map_bits));
    for (std::uint32_t i = 0; i < map_length; ++i) map[i] = ColourOf(*map_layout, bytes + map_at + i * entry_bytes);
  }

  DecodedImage image;
  image.width = width;
  image.height = height;
  image.has_alpha = has_alpha;
  const std::uint64_t count = std::uint64_t{static_cast<std::uint32_t>(width)} * static_cast<std::uint32_t>(height);
  // Plain data must all be there before anything is allocated; RLE data at least as long as the fewest
  // packets (of 128 pixels each) that could cover the picture.
  if (!rle && !file.Has(at, count * pixel_bytes)) return std::nullopt;
  if (rle && !file.Has(at, (count + 127) / 128 * (1 + pixel_bytes))) return std::nullopt;
  image.pixels.resize(count);

  // The i-th pixel in file order, placed by the row and column order the descriptor states.
  bool index_ok = true;
  auto place = [&](std::uint64_t i, const unsigned char* p) {
    std::uint32_t colour = 0;
    if (base_type == 1) {
      const std::uint32_t index = pixel_bytes == 1 ? p[0] : p[0] | std::uint32_t{p[1]} << 8;
      if (index < map_first || index - map_first >= map_length) {
        index_ok = false;
        return;
      }
      colour = map[index - map_first];
    } else {
      colour = ColourOf(*layout, p);
    }
    const int row = static_cast<int>(i / static_cast<std::uint32_t>(width));
    const int column = static_cast<int>(i % static_cast<std::uint32_t>(width));
    const int y = top_down ? row : height - 1 - row;
    const int x = right_to_left ? width - 1 - column : column;
    image.pixels[static_cast<std::size_t>(y) * width + x] = colour;
  };

  if (!rle) {
    for (std::uint64_t i = 0; i < count && index_ok; ++i) place(i, bytes + at + i * pixel_bytes);
  } else {
    // Packets: a header byte, then one pixel repeated (high bit set) or that many literal pixels. A packet
    // may cross rows but not the end of the picture.
    std::uint64_t i = 0;
    while (i < count && index_ok) {
      if (!file.Has(at, 1)) return std::nullopt;
      const std::uint32_t packet = bytes[at++];
      const std::uint64_t length = (packet & 0x7F) + 1;
      if (i + length > count) return std::nullopt;
      const bool repeat = (packet & 0x80) != 0;
      if (!file.Has(at, repeat ? pixel_bytes : length * pixel_bytes)) return std::nullopt;
      for (std::uint64_t k = 0; k < length; ++k) place(i + k, bytes + at + (repeat ? 0 : k * pixel_bytes));
      at += repeat ? pixel_bytes : length * pixel_bytes;
      i += length;
    }
  }
  if (!index_ok) return std::nullopt;
  return image;
}

}  // namespace kit
