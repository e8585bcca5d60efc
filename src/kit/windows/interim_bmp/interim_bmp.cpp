// Stand-in for the shared kit's interim image decoders on Windows, until the portable BMP decoder lands
// (the shared stand-in goes through SDL, which the Windows build does not have): uncompressed BMPs of
// 1, 4, 8, 24 and 32 bits, which is what the game's art and the test fixtures use. TGA and DDS: nothing.
#include <cstring>

#include "image_formats.h"

namespace kit {
namespace {

// Assembled byte by byte, so the fields may lie at unaligned offsets and the host's byte order
// does not matter.
std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t Le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

// Checks every size against the buffer before reading the palette or pixels, and returns nullopt
// on the first mismatch. Pixels come out as 0xAARRGGBB, top row first.
std::optional<DecodedImage> DecodeBmp(const unsigned char* bytes, std::size_t size) {
  // 54 is the 14-byte file header plus the 40-byte info header, so the fixed-offset reads below
  // stay inside the buffer.
  if (size < 54 || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  const std::uint32_t data_offset = Le32(bytes + 10);
  const std::uint32_t header_size = Le32(bytes + 14);
  if (header_size < 40 || 14 + std::size_t{header_size} > size) return std::nullopt;
  const auto width = static_cast<std::int32_t>(Le32(bytes + 18));
  const auto raw_height = static_cast<std::int32_t>(Le32(bytes + 22));
  const int bits = Le16(bytes + 28);
  const std::uint32_t compression = Le32(bytes + 30);
  // Bounding the height on both sides also keeps the negation below from overflowing.
  if (width <= 0 || width > kMaxImageSide || raw_height == 0 || raw_height < -kMaxImageSide ||
      raw_height > kMaxImageSide)
    return std::nullopt;
  const bool bitfields32 = compression == 3 && bits == 32;
  if (compression != 0 && !bitfields32) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  const int height = raw_height < 0 ? -raw_height : raw_height;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, giving 151 / 32 = 4 words, or 16
  // bytes.
  const std::size_t stride = ((std::size_t(width) * std::size_t(bits) + 31) / 32) * 4;
  // The offset is tested first, so the subtraction cannot wrap.
  if (data_offset > size || stride * std::size_t(height) > size - data_offset) return std::nullopt;

  std::uint32_t palette[256] = {};
  if (bits <= 8) {
    std::uint32_t colours = Le32(bytes + 46);
    // Zero means a full table, 16 entries at 4 bits. The cap keeps the loop inside the palette
    // array.
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    const std::size_t at = 14 + std::size_t{header_size};
    // The table must end before the pixel data, whose offset is already known to be within the
    // buffer.
    if (at + colours * 4 > data_offset) return std::nullopt;
    for (std::uint32_t i = 0; i < colours; ++i) {
      const unsigned char* p = bytes + at + i * 4;
      palette[i] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
  }
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.has_alpha = false;
  image.pixels.resize(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    // A positive height means rows are stored bottom-up: with height 3, output row 0 reads stored
    // row 2.
    const unsigned char* row = bytes + data_offset + stride * std::size_t(raw_height < 0 ? y : height - 1 - y);
    std::uint32_t* out = &image.pixels[std::size_t(y) * std::size_t(width)];
    for (int x = 0; x < width; ++x) {
      switch (bits) {
        // The leftmost pixel is the highest bit: x = 10 takes byte 1 shifted right by 5.
        case 1: out[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
        // Even x takes the high nibble, odd x the low one.
        case 4: out[x] = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15]; break;
        case 8: out[x] = palette[row[x]]; break;
        case 24: {
          const unsigned char* p = row + x * 3;
          out[x] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
          break;
        }
        default: {  // 32 bits, the fourth byte unused, as the shared stand-in reads it.
          const unsigned char* p = row + x * 4;
          out[x] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
          break;
        }
      }
    }
  }
  return image;
}

// The same empty result DecodeBmp gives for input it refuses.
std::optional<DecodedImage> DecodeTga(const unsigned char*, std::size_t) { return std::nullopt; }
std::optional<DecodedImage> DecodeDds(const unsigned char*, std::size_t) { return std::nullopt; }

}  // namespace kit
