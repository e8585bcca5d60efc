// BMP: every bitmap the kit has always read gives the very same pixels it always gave, so old assets keep
// drawing as they did. That includes the quirks of the loader these files were first drawn with: which
// bit masks are taken, how 5- and 6-bit channels stretch to 8 bits, RLE runs that spill into the next
// row, indices past the palette, and what a short file gives. Two rules are new: a 32-bit BI_RGB file's
// fourth byte is padding, so such a file carries no alpha; and RLE is read only at its own depth (RLE8 at
// 8 bits, RLE4 at 4), since a run-length code marked with a wider depth lets a file of a few bytes claim
// a picture of hundreds of megabytes.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "decode/image_bytes.h"
#include "decode/image_formats.h"

namespace kit {
namespace {

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;
constexpr std::uint64_t kFileHeaderSize = 14;

// How one pixel of the decoded rows sits in memory, before it becomes 0xAARRGGBB.
struct Layout {
  enum class Kind { Indexed, Packed, Rgb565, Argb2101010 };
  Kind kind = Kind::Packed;
  int bytes = 0;  // Per pixel.
  std::uint32_t masks[4] = {};  // Red, green, blue, alpha; used by Packed.
  bool HasAlpha() const { return kind == Kind::Argb2101010 || masks[3] != 0; }
};

Layout Packed(int bytes, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  Layout layout;
  layout.bytes = bytes;
  layout.masks[0] = r, layout.masks[1] = g, layout.masks[2] = b, layout.masks[3] = a;
  return layout;
}
Layout OfKind(Layout::Kind kind, int bytes) {
  Layout layout;
  layout.kind = kind;
  layout.bytes = bytes;
  return layout;
}

// The pixel layouts a bitmap may state (bits per pixel and, where given, the colour masks). A red mask of 0
// means "the usual layout for that depth"; for 24 bits only the red mask tells the byte order. Anything
// else is refused, as it always was.
std::optional<Layout> LayoutFor(int depth, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  struct Known { std::uint32_t r, g, b, a; };
  auto is = [&](Known k) { return r == k.r && g == k.g && b == k.b && a == k.a; };
  switch (depth) {
    case 8:
      if (r == 0) return OfKind(Layout::Kind::Indexed, 1);
      if (is({0xE0, 0x1C, 0x03, 0})) return Packed(1, r, g, b, a);
      return std::nullopt;
    case 12:
      if (r == 0 || is({0x0F00, 0x00F0, 0x000F, 0})) return Packed(2, 0x0F00, 0x00F0, 0x000F, 0);
      if (is({0x000F, 0x00F0, 0x0F00, 0})) return Packed(2, r, g, b, a);
      return std::nullopt;
    case 15:
    case 16: {
      if (r == 0) return depth == 15 ? Packed(2, 0x7C00, 0x03E0, 0x001F, 0) : OfKind(Layout::Kind::Rgb565, 2);
      // Red-green-blue 5-6-5 (also with red and blue swapped at 6-5-5) goes through its own table.
      if (is({0xF800, 0x07E0, 0x001F, 0}) || is({0x003F, 0x07C0, 0xF800, 0})) return OfKind(Layout::Kind::Rgb565, 2);
      static constexpr Known kSixteen[] = {
          {0x7C00, 0x03E0, 0x001F, 0},      {0x001F, 0x03E0, 0x7C00, 0},      {0x0F00, 0x00F0, 0x000F, 0xF000},
          {0xF000, 0x0F00, 0x00F0, 0x000F}, {0x000F, 0x00F0, 0x0F00, 0xF000}, {0x00F0, 0x0F00, 0xF000, 0x000F},
          {0x7C00, 0x03E0, 0x001F, 0x8000}, {0xF800, 0x07C0, 0x003E, 0x0001}, {0x001F, 0x03E0, 0x7C00, 0x8000},
          {0x003E, 0x07C0, 0xF800, 0x0001}, {0x001F, 0x07E0, 0xF800, 0},
      };
      for (const Known& k : kSixteen)
        if (is(k)) return Packed(2, r, g, b, a);
      return std::nullopt;
    }
    case 24:
      if (r == 0 || r == 0x00FF0000) return Packed(3, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
      if (r == 0x000000FF) return Packed(3, 0x000000FF, 0x0000FF00, 0x00FF0000, 0);
      return std::nullopt;
    case 32: {
      if (r == 0) return Packed(4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
      if (is({0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000})) return OfKind(Layout::Kind::Argb2101010, 4);
      // The four byte orders, each with or without an alpha byte.
      static constexpr Known kOrders[] = {
          {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
          {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
      };
      for (const Known& k : kOrders)
        if (is(k) || is({k.r, k.g, k.b, 0})) return Packed(4, r, g, b, a);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Turns rows of one layout into 0xAARRGGBB. Formats without alpha come out opaque.
class PixelConverter {
 public:
  PixelConverter(const Layout& layout, const std::array<std::uint32_t, 256>& palette)
      : layout_(layout), palette_(palette) {
    // Each packed channel's values, already stretched to 8 bits and in place in 0xAARRGGBB.
    constexpr int kPlace[4] = {16, 8, 0, 24};
    for (int c = 0; c < 4; ++c) {
      const std::uint32_t mask = layout.masks[c];
      if (mask == 0) continue;
      int bits = 0;
      while ((mask >> shift_[c] & 1u) == 0) ++shift_[c];
      while (shift_[c] + bits < 32 && (mask >> (shift_[c] + bits) & 1u) != 0) ++bits;
      for (std::uint32_t v = 0; v < (1u << bits) && v < 256; ++v) stretched_[c][v] = Expand(v, bits) << kPlace[c];
    }
    if (layout.masks[3] == 0) opaque_ = 0xFF000000u;
  }

  void Row(const unsigned char* in, int width, std::uint32_t* out) const {
    switch (layout_.bytes) {
      case 1: return RowOf<1>(in, width, out);
      case 2: return RowOf<2>(in, width, out);
      case 3: return RowOf<3>(in, width, out);
      default: return RowOf<4>(in, width, out);
    }
  }

 private:
  template <int kBytes>
  static std::uint32_t Load(const unsigned char* in) {
    std::uint32_t p = in[0];
    if constexpr (kBytes > 1) p |= std::uint32_t{in[1]} << 8;
    if constexpr (kBytes > 2) p |= std::uint32_t{in[2]} << 16;
    if constexpr (kBytes > 3) p |= std::uint32_t{in[3]} << 24;
    return p;
  }

  template <int kBytes>
  void RowOf(const unsigned char* in, int width, std::uint32_t* out) const {
    if (layout_.kind == Layout::Kind::Packed) {
      for (int x = 0; x < width; ++x, in += kBytes) out[x] = Packed(Load<kBytes>(in));
    } else {
      for (int x = 0; x < width; ++x, in += kBytes) out[x] = Other(Load<kBytes>(in));
    }
  }

  std::uint32_t Packed(std::uint32_t p) const {
    const std::uint32_t* m = layout_.masks;
    return opaque_ | stretched_[0][(p & m[0]) >> shift_[0]] | stretched_[1][(p & m[1]) >> shift_[1]] |
           stretched_[2][(p & m[2]) >> shift_[2]] | stretched_[3][(p & m[3]) >> shift_[3]];
  }

  std::uint32_t Other(std::uint32_t p) const {
    switch (layout_.kind) {
      case Layout::Kind::Indexed:
        return palette_[p];
      case Layout::Kind::Rgb565: {
        // Green's low three bits and high three bits are stretched separately and added.
        const std::uint32_t g = p >> 5 & 0x3F;
        return Argb(255, Expand(p >> 11, 5), (g & 0x07) * 255 / 63 + (g & 0x38) * 255 / 63, Expand(p & 0x1F, 5));
      }
      case Layout::Kind::Argb2101010:
        return Argb(85 * (p >> 30), p >> 22 & 0xFF, p >> 12 & 0xFF, p >> 2 & 0xFF);
      case Layout::Kind::Packed:
        break;
    }
    return Packed(p);
  }

  const Layout& layout_;
  const std::array<std::uint32_t, 256>& palette_;
  int shift_[4] = {};
  std::uint32_t stretched_[4][256] = {};
  std::uint32_t opaque_ = 0;
};

// The rows of an RLE4 or RLE8 bitmap, drawn into a zeroed block of `height` rows of `pitch` bytes, bottom
// row first. A run may go past its row's end into the next one up in memory, and a delta may leave the
// block: only bytes inside the block are written. False when the data ends before the end-of-bitmap code.
bool ReadRle(const ByteView& file, std::uint64_t at, bool rle8, std::int64_t pitch, int height,
             std::vector<unsigned char>& block) {
  const std::int64_t total = pitch * height;
  std::int64_t row = total - pitch;  // Where the current row starts.
  std::int64_t column = 0;
  auto put = [&](unsigned value) {
    const std::int64_t spot = row + column++;
    if (spot >= 0 && spot < total) block[static_cast<std::size_t>(spot)] = static_cast<unsigned char>(value);
  };
  auto next = [&](std::uint32_t& byte) {
    if (!file.Has(at, 1)) return false;
    byte = file.data[at++];
    return true;
  };
  for (;;) {
    std::uint32_t count = 0, value = 0;
    if (!next(count)) return false;
    if (count != 0) {  // A run of one index (RLE8) or two alternating ones (RLE4).
      if (!next(value)) return false;
      if (rle8) {
        // Only the part inside the block is filled; the rest of a long run just moves on.
        const std::int64_t from = row + column, to = from + count;
        for (std::int64_t spot = from < 0 ? 0 : from; spot < to && spot < total; ++spot)
          block[static_cast<std::size_t>(spot)] = static_cast<unsigned char>(value);
        column += count;
      } else {
        for (std::uint32_t i = 0; i < count; ++i) put(i % 2 == 0 ? value >> 4 : value & 0x0F);
      }
      continue;
    }
    if (!next(count)) return false;
    if (count == 0) {  // End of line.
      column = 0;
      row -= pitch;
    } else if (count == 1) {  // End of bitmap.
      return true;
    } else if (count == 2) {  // Move right and up.
      std::uint32_t right = 0, up = 0;
      if (!next(right)) return false;
      column += right;
      if (!next(up)) return false;
      row -= static_cast<std::int64_t>(up) * pitch;
    } else {  // Literal indices, padded to a whole number of 16-bit words.
      const std::uint32_t bytes = rle8 ? count : (count + 1) / 2;
      for (std::uint32_t i = 0; i < count; ++i) {
        if ((rle8 || i % 2 == 0) && !next(value)) return false;
        put(rle8 ? value : i % 2 == 0 ? value >> 4 : value & 0x0F);
      }
      if (bytes % 2 != 0 && !next(value)) return false;
    }
  }
}

}  // namespace

std::optional<DecodedImage> DecodeBmp(const unsigned char* bytes, std::size_t size) {
  const ByteView file{bytes, size};
  if (size < 26 || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  const std::uint32_t data_offset = file.Le32(10);
  const std::uint32_t header_size = file.Le32(14);

  // The info header: a 12-byte core header has 16-bit sides, any header of 40 bytes or more 32-bit ones
  // (the height negative for top-down rows). Other sizes state nothing we can read: refused. The sides are
  // checked before anything else is read, let alone allocated.
  std::int64_t width = 0, height = 0;
  int depth = 0;
  std::uint32_t compression = kBiRgb, colours_used = 0;
  std::uint32_t masks[4] = {};
  if (header_size == 12) {
    width = file.Le16(18);
    height = file.Le16(20);
    depth = static_cast<int>(file.Le16(24));
  } else if (header_size >= 40) {
    width = static_cast<std::int32_t>(file.Le32(18));
    height = static_cast<std::int32_t>(file.Le32(22));
    depth = static_cast<int>(file.Le16(28));
    compression = file.Le32(30);
    colours_used = file.Le32(46);
    // Bit masks follow the 40 bytes (inside a larger header, or just after a 40-byte one) when the
    // compression says bit fields; the alpha mask only in a header of 56 bytes or more. The 64-byte OS/2
    // header has none.
    if (compression == kBiBitfields && header_size != 64) {
      for (int c = 0; c < 3; ++c) masks[c] = file.Le32(54 + 4 * c);
      if (header_size >= 56) masks[3] = file.Le32(66);
    }
  } else {
    return std::nullopt;
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || width > kMaxImageSide || height <= 0 || height > kMaxImageSide) return std::nullopt;

  // RLE8 codes 8-bit indices and RLE4 4-bit ones; at any other depth the codes are refused before the
  // block they would fill is allocated.
  if ((compression == kBiRle8 && depth != 8) || (compression == kBiRle4 && depth != 4)) return std::nullopt;

  // 1, 2 and 4 bits per pixel are read into 8-bit indices.
  int packed_bits = 0;
  if (depth == 1 || depth == 2 || depth == 4) {
    packed_bits = depth;
    depth = 8;
  } else if (depth == 0 || depth == 3 || depth == 5 || depth == 6 || depth == 7) {
    return std::nullopt;
  }
  if (compression == kBiRgb) {
    if (depth == 15 || depth == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (depth == 24 || depth == 32) masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
    // A 32-bit BI_RGB pixel's fourth byte is padding, whatever it holds: no alpha.
  }
  const std::optional<Layout> found = LayoutFor(depth, masks[0], masks[1], masks[2], masks[3]);
  if (!found) return std::nullopt;
  const Layout layout = *found;

  // The palette (indexed layouts only) follows the info header. An index past the colours it lists is
  // black with no alpha; the entries' fourth byte is reserved and ignored.
  std::array<std::uint32_t, 256> palette{};
  if (layout.kind == Layout::Kind::Indexed) {
    if (colours_used == 0 || colours_used > 256) colours_used = 256;
    const std::uint64_t entry_size = header_size == 12 ? 3 : 4;
    for (std::uint32_t i = 0; i < colours_used; ++i) {
      const std::uint64_t at = kFileHeaderSize + header_size + i * entry_size;
      palette[i] = Argb(255, file.U8(at + 2), file.U8(at + 1), file.U8(at));
    }
  }

  DecodedImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.has_alpha = layout.HasAlpha();
  const std::int64_t pitch = (width * layout.bytes + 3) / 4 * 4;  // A decoded row, as stored in the file.
  const PixelConverter convert(layout, palette);

  if (compression == kBiRle8 || compression == kBiRle4) {
    // RLE rows always run bottom-up; pixels no code reaches stay 0 (palette entry 0).
    std::vector<unsigned char> block(static_cast<std::size_t>(pitch * height), 0);
    if (!ReadRle(file, data_offset, compression == kBiRle8, pitch, image.height, block)) return std::nullopt;
    image.pixels.resize(static_cast<std::size_t>(width * height));
    for (int y = 0; y < image.height; ++y)
      convert.Row(&block[static_cast<std::size_t>(y * pitch)], image.width, &image.pixels[static_cast<std::size_t>(y * width)]);
    return image;
  }

  // Uncompressed rows: bottom-up unless the height was negative. A file that ends before the last row's
  // pixels is refused (its last padding may be missing).
  const std::uint64_t packed_row = static_cast<std::uint64_t>((width * packed_bits + 7) / 8);
  const std::uint64_t row_bytes = packed_bits != 0 ? packed_row : static_cast<std::uint64_t>(pitch);
  const std::uint64_t row_stride = packed_bits != 0 ? (packed_row + 3) / 4 * 4 : row_bytes;
  // Unpacked indices are always checked against the colour count (the header's own count if the masks
  // made the layout a packed one); 8-bit indices only when the palette is short.
  const bool check_indices = packed_bits != 0 || (layout.kind == Layout::Kind::Indexed && colours_used < 256);
  if (!file.Has(data_offset, row_stride * (image.height - 1) + row_bytes)) return std::nullopt;
  image.pixels.resize(static_cast<std::size_t>(width * height));
  std::vector<unsigned char> indices(packed_bits != 0 ? static_cast<std::size_t>(width) : 0);
  for (int k = 0; k < image.height; ++k) {
    const unsigned char* in = bytes + data_offset + k * row_stride;
    const int y = top_down ? k : image.height - 1 - k;
    if (packed_bits != 0) {  // Unpack the indices, high bits first.
      const int per_byte = 8 / packed_bits;
      for (int x = 0; x < image.width; ++x)
        indices[x] = static_cast<unsigned char>(in[x / per_byte] >> (8 - packed_bits * (x % per_byte + 1)) & ((1u << packed_bits) - 1));
      in = indices.data();
    }
    if (check_indices)
      for (int x = 0; x < image.width; ++x)
        if (in[x] >= colours_used) return std::nullopt;
    convert.Row(in, image.width, &image.pixels[static_cast<std::size_t>(y) * image.width]);
  }
  return image;
}

}  // namespace kit
