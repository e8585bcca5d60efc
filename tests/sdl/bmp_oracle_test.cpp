// Our bitmap decoder against the loader the kit used before it (SDL's, reading through the kit's
// zero-padding reader, then converted to ARGB8888): bitmaps of every kind, made here, must give the same
// pixels or be refused by both. Two differences are intended: a 32-bit BI_RGB file carries no alpha, and
// RLE at a depth it does not code (RLE8 in a 24-bit picture) is refused.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decode/image_decode.h"
#include "decode/image_formats.h"

namespace {

using Bytes = std::string;

void Put(Bytes& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

// A bitmap file of any header size, depth, compression, masks and palette, around the given pixel data.
struct Bmp {
  std::uint32_t header_size = 40;
  std::int32_t width = 5, height = 3;
  int depth = 24;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;
  std::vector<std::uint32_t> masks;    // Inside a larger header, or after a 40-byte one.
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB.
  Bytes data;

  Bytes File() const {
    Bytes header;
    Put(header, header_size, 4);
    if (header_size == 12) {
      Put(header, width, 2), Put(header, height, 2), Put(header, 1, 2), Put(header, depth, 2);
    } else {
      Put(header, width, 4), Put(header, height, 4), Put(header, 1, 2), Put(header, depth, 2);
      Put(header, compression, 4), Put(header, static_cast<std::uint32_t>(data.size()), 4);
      Put(header, 2835, 4), Put(header, 2835, 4), Put(header, colours_used, 4), Put(header, 0, 4);
      for (const std::uint32_t mask : masks) Put(header, mask, 4);
      if (header.size() < header_size) header.resize(header_size, '\0');
    }
    for (const std::uint32_t colour : palette) Put(header, colour, header_size == 12 ? 3 : 4);
    Bytes out = "BM";
    Put(out, static_cast<std::uint32_t>(14 + header.size() + data.size()), 4);
    Put(out, 0, 4);
    Put(out, static_cast<std::uint32_t>(14 + header.size()), 4);
    return out + header + data;
  }
};

// ---- The old loader: SDL_LoadBMP_RW through a reader that zero-fills what the file cannot, as the kit's did.

struct Memory {
  const Bytes* bytes;
  Sint64 at;
};
Memory& Of(SDL_RWops* rw) { return *static_cast<Memory*>(rw->hidden.unknown.data1); }
Sint64 SDLCALL MemorySize(SDL_RWops* rw) { return static_cast<Sint64>(Of(rw).bytes->size()); }
Sint64 SDLCALL MemorySeek(SDL_RWops* rw, Sint64 offset, int whence) {
  Memory& m = Of(rw);
  m.at = (whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? m.at : MemorySize(rw)) + offset;
  return m.at;
}
size_t SDLCALL MemoryRead(SDL_RWops* rw, void* to, size_t size, size_t count) {
  Memory& m = Of(rw);
  const size_t wanted = size * count;
  const Sint64 left = static_cast<Sint64>(m.bytes->size()) - m.at;
  const size_t got = left <= 0 ? 0 : std::min<size_t>(wanted, static_cast<size_t>(left));
  if (got > 0) std::memcpy(to, m.bytes->data() + m.at, got);
  std::memset(static_cast<char*>(to) + got, 0, wanted - got);
  m.at += static_cast<Sint64>(got);
  return size == 0 ? 0 : got / size;
}
size_t SDLCALL MemoryWrite(SDL_RWops*, const void*, size_t, size_t) { return 0; }
int SDLCALL MemoryClose(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

// The old pixels, after the rule both loaders share: without alpha, exact black is transparent.
std::optional<kit::DecodedImage> OldLoader(const Bytes& file) {
  Memory memory{&file, 0};
  SDL_RWops* rw = SDL_AllocRW();
  rw->size = MemorySize, rw->seek = MemorySeek, rw->read = MemoryRead, rw->write = MemoryWrite, rw->close = MemoryClose;
  rw->hidden.unknown.data1 = &memory;
  SDL_Surface* surface = SDL_LoadBMP_RW(rw, 1);
  if (surface == nullptr) return std::nullopt;
  kit::DecodedImage image;
  image.has_alpha = SDL_ISPIXELFORMAT_ALPHA(surface->format->format);
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(surface);
  if (argb == nullptr) return std::nullopt;
  image.width = argb->w, image.height = argb->h;
  for (int y = 0; y < argb->h; ++y)
    for (int x = 0; x < argb->w; ++x)
      image.pixels.push_back(reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(argb->pixels) + y * argb->pitch)[x]);
  SDL_FreeSurface(argb);
  return image;
}

std::optional<kit::DecodedImage> NewLoader(const Bytes& file) {
  return kit::DecodeBmp(reinterpret_cast<const unsigned char*>(file.data()), file.size());
}

void Finish(kit::DecodedImage& image) {
  if (!image.has_alpha)
    for (auto& p : image.pixels) p = (p & 0x00FFFFFFu) == 0 ? 0u : (p | 0xFF000000u);
}

// Same outcome: both refuse, or both give the same pixels (a fully transparent pixel on its alpha alone).
void ExpectSameAsOld(const Bytes& file, const std::string& what) {
  auto old_image = OldLoader(file);
  auto new_image = NewLoader(file);
  ASSERT_EQ(old_image.has_value(), new_image.has_value()) << what;
  if (!old_image) return;
  Finish(*old_image), Finish(*new_image);
  ASSERT_EQ(new_image->width, old_image->width) << what;
  ASSERT_EQ(new_image->height, old_image->height) << what;
  EXPECT_EQ(new_image->has_alpha, old_image->has_alpha) << what;
  ASSERT_EQ(new_image->pixels.size(), old_image->pixels.size()) << what;
  for (std::size_t i = 0; i < old_image->pixels.size(); ++i) {
    const std::uint32_t o = old_image->pixels[i], n = new_image->pixels[i];
    if ((o >> 24) == 0) {
      ASSERT_EQ(n >> 24, 0u) << what << " at pixel " << i;
    } else {
      ASSERT_EQ(n, o) << what << " at pixel " << i << std::hex << ": new 0x" << n << ", old 0x" << o;
    }
  }
}

// ---- Pixel data.

std::mt19937 random_bytes(20261213);

// Rows of `row_bytes` random bytes each, padded to four bytes.
Bytes RandomRows(int rows, int row_bytes) {
  Bytes out;
  for (int y = 0; y < rows; ++y)
    for (int i = 0; i < (row_bytes + 3) / 4 * 4; ++i) out += static_cast<char>(random_bytes());
  return out;
}

// Packed palette indices below `colours`, `bits` per pixel, rows padded to four bytes.
Bytes IndexRows(int width, int height, int bits, unsigned colours) {
  Bytes out;
  for (int y = 0; y < height; ++y) {
    Bytes row((width * bits + 7) / 8, '\0');
    for (int x = 0; x < width; ++x) {
      const unsigned index = random_bytes() % colours;
      row[x * bits / 8] = static_cast<char>(row[x * bits / 8] | index << (8 - bits - x * bits % 8));
    }
    row.resize((row.size() + 3) / 4 * 4, '\0');
    out += row;
  }
  return out;
}

std::vector<std::uint32_t> RandomPalette(unsigned count) {
  std::vector<std::uint32_t> colours(count);
  for (auto& c : colours) c = random_bytes() & 0xFFFFFF;
  if (count > 1) colours[1] = 0;  // Black: transparent once decoded.
  return colours;
}

// Random RLE codes: runs, literal runs, line ends and moves, some running off the picture, then the end code.
Bytes RandomRle(bool rle8, unsigned index_limit, int codes) {
  Bytes out;
  auto index = [&] { return static_cast<char>(rle8 ? random_bytes() % index_limit : (random_bytes() % 16) << 4 | random_bytes() % 16); };
  for (int i = 0; i < codes; ++i) {
    switch (random_bytes() % 8) {
      case 0: case 1: case 2:
        out += static_cast<char>(1 + random_bytes() % 9), out += index();
        break;
      case 3:
        out += static_cast<char>(random_bytes() % 2 ? 255 : 1 + random_bytes() % 40), out += index();
        break;
      case 4: case 5: {
        const int count = 3 + static_cast<int>(random_bytes() % 9);
        out += '\0', out += static_cast<char>(count);
        const int bytes = rle8 ? count : (count + 1) / 2;
        for (int b = 0; b < bytes; ++b) out += index();
        if (bytes % 2) out += '\0';
        break;
      }
      case 6:
        out += Bytes("\0\0", 2);
        break;
      case 7:
        out += Bytes("\0\x02", 2), out += static_cast<char>(random_bytes() % 6), out += static_cast<char>(random_bytes() % 3);
        break;
    }
  }
  return out + Bytes("\0\x01", 2);
}

TEST(BmpOracle, EveryKindOfBitmapGivesTheOldPixels) {
  struct Case {
    const char* name;
    Bmp bmp;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, Bmp bmp) { cases.push_back({name, std::move(bmp)}); };
  auto bytes_per_row = [](int width, int depth) { return (width * depth + 7) / 8; };

  for (const auto& [w, h] : {std::pair{5, 3}, {1, 1}, {13, 4}}) {
    for (const std::int32_t rows : {h, -h}) {  // Bottom-up, then top-down.
      Bmp b;
      b.width = w, b.height = rows;
      // Indexed: 1, 2, 4 and 8 bits; colour counts 0 (all), short, and over 256; core headers.
      for (const int bits : {1, 2, 4, 8}) {
        for (const unsigned used : {0u, 2u, 3u, 300u}) {
          b.depth = bits, b.colours_used = used, b.header_size = 40;
          const unsigned listed = used == 0 || used > 256 ? 1u << bits : used;
          b.palette = RandomPalette(std::min(listed, 256u));
          b.data = IndexRows(w, h, bits, std::min(listed, 1u << bits));
          add("indexed", b);
        }
        b.header_size = 12, b.colours_used = 0, b.palette = RandomPalette(1u << bits);
        b.data = IndexRows(w, h, bits, 1u << bits);
        add("indexed, core header", b);
      }
      b.header_size = 40, b.colours_used = 0, b.palette.clear();
      // Uncompressed direct colour with the default layouts.
      for (const int depth : {15, 16, 24}) {
        b.depth = depth, b.data = RandomRows(h, bytes_per_row(w, depth == 15 ? 16 : depth));
        add("direct colour", b);
      }
      b.header_size = 12, b.depth = 24, b.data = RandomRows(h, w * 3);
      add("24-bit, core header", b);
      // Bit fields, in every header size that carries them.
      struct Fields { int depth; std::vector<std::uint32_t> masks; };
      const Fields fields[] = {
          {16, {0xF800, 0x07E0, 0x001F}},         {16, {0x7C00, 0x03E0, 0x001F}},
          {16, {0x001F, 0x07E0, 0xF800}},         {16, {0x001F, 0x03E0, 0x7C00}},
          {16, {0x003F, 0x07C0, 0xF800}},         {15, {0xF800, 0x07E0, 0x001F}},
          {16, {0x0F00, 0x00F0, 0x000F, 0xF000}}, {16, {0xF000, 0x0F00, 0x00F0, 0x000F}},
          {16, {0x000F, 0x00F0, 0x0F00, 0xF000}}, {16, {0x00F0, 0x0F00, 0xF000, 0x000F}},
          {16, {0x7C00, 0x03E0, 0x001F, 0x8000}}, {16, {0xF800, 0x07C0, 0x003E, 0x0001}},
          {16, {0x001F, 0x03E0, 0x7C00, 0x8000}}, {16, {0x003E, 0x07C0, 0xF800, 0x0001}},
          {16, {0x7C00, 0x03E0, 0x001F, 0x0001}}, {16, {0, 0, 0}},  // Unknown; zero = default.
          {8, {0xE0, 0x1C, 0x03}},                {8, {0x07, 0x38, 0xC0}},
          {12, {0x0F00, 0x00F0, 0x000F}},         {12, {0x000F, 0x00F0, 0x0F00}},
          {24, {0x0000FF, 0x00FF00, 0xFF0000}},   {24, {0xFF0000, 0x00FF00, 0x0000FF}},
          {24, {0x00FF00, 0xFF0000, 0x0000FF}},
          {32, {0x00FF0000, 0x0000FF00, 0x000000FF}}, {32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
          {32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}}, {32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}},
          {32, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}}, {32, {0x000000FF, 0x0000FF00, 0x00FF0000}},
          {32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}}, {32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x0F000000}},
          {32, {0, 0x0000FF00, 0x000000FF, 0xFF000000}}, {32, {0x000003FF, 0x000FFC00, 0x3FF00000}},
          {4, {0xE0, 0x1C, 0x03}},
      };
      b.compression = 3;
      for (const Fields& f : fields) {
        b.depth = f.depth;
        b.data = RandomRows(h, bytes_per_row(w, f.depth == 15 || f.depth == 12 ? 16 : f.depth == 4 ? 8 : f.depth));
        for (const std::uint32_t header : {40u, 52u, 56u, 64u, 108u, 124u}) {
          b.header_size = header, b.masks = f.masks;
          if (header >= 56) b.masks.resize(4, 0);
          if (header == 52) b.masks.resize(3);
          b.colours_used = f.depth == 4 ? 300 : 0;
          add("bit fields", b);
        }
      }
      b.compression = 0, b.masks.clear(), b.header_size = 40;
      // Out-of-palette indices are refused in plain rows.
      b.depth = 8, b.colours_used = 3, b.palette = RandomPalette(3), b.data = IndexRows(w, h, 8, 200);
      add("8-bit indices past the palette", b);
      b.depth = 1, b.colours_used = 1, b.palette = RandomPalette(1), b.data = IndexRows(w, h, 1, 2);
      add("1-bit index past the palette", b);
      // Depths nobody reads.
      for (const int depth : {0, 3, 7, 9, 48}) {
        b.depth = depth, b.data = RandomRows(h, w * 8);
        add("odd depth", b);
      }
    }
  }
  // RLE: hand-made codes with every escape, short palettes, and codes that never end.
  Bmp rle;
  rle.width = 6, rle.height = 4, rle.depth = 8, rle.compression = 1, rle.colours_used = 5;
  rle.palette = RandomPalette(5);
  rle.data = Bytes("\x03\x01\x00\x03\x02\x04\x03\x00\x00\x00\x02\x02\x01\x02\x04\x00\x00\x01", 18);
  add("rle8: run, literal, line end, move", rle);
  rle.data = Bytes("\x05\x07\x09\x04\x00\x00\x00\x02\x00\x05\x00\x01", 12);
  add("rle8: indices past the palette, run off the row", rle);
  rle.data = Bytes("\x03\x01\x00\x03\x02\x04", 6);
  add("rle8 without an end code", rle);
  rle.height = -4;
  rle.data = Bytes("\x02\x01\x00\x00\x04\x02\x00\x01", 8);
  add("rle8, top-down header", rle);
  rle.height = 4, rle.depth = 4, rle.compression = 2, rle.colours_used = 0, rle.palette = RandomPalette(16);
  rle.data = Bytes("\x05\x12\x00\x05\x34\x56\x70\x00\x00\x00\x00\x02\x01\x01\x03\xAB\x00\x01", 18);
  add("rle4: run, odd literal, line end, move", rle);

  for (const Case& c : cases) ExpectSameAsOld(c.bmp.File(), c.name);

  // The intended difference: RLE at a depth it does not code is refused, where the old loader read it.
  rle.depth = 24, rle.compression = 1;
  rle.data = Bytes("\x05\x40\x00\x03\x10\x20\x30\x00\x00\x00\x07\x80\x00\x01", 14);
  EXPECT_TRUE(OldLoader(rle.File()).has_value());
  EXPECT_FALSE(NewLoader(rle.File()).has_value()) << "rle8 into a 24-bit picture";
}

TEST(BmpOracle, RandomRleAndShortFilesGiveTheOldResult) {
  for (int i = 0; i < 60; ++i) {
    Bmp b;
    const bool rle8 = i % 2 == 0;
    b.width = 1 + i % 9, b.height = 1 + i % 5;
    b.depth = rle8 ? 8 : 4, b.compression = rle8 ? 1 : 2;
    b.colours_used = i % 3 == 0 ? 0 : 7;
    b.palette = RandomPalette(b.colours_used == 0 ? 1u << b.depth : b.colours_used);
    b.data = RandomRle(rle8, i % 4 == 0 ? 256 : 9, 4 + i % 20);
    ExpectSameAsOld(b.File(), "random rle " + std::to_string(i));
  }
  // Files cut short anywhere, of each storage kind.
  Bmp plain;
  plain.width = 7, plain.height = 3, plain.depth = 24, plain.data = RandomRows(3, 21);
  Bmp indexed = plain;
  indexed.width = 5, indexed.depth = 4, indexed.palette = RandomPalette(16), indexed.data = IndexRows(5, 3, 4, 16);
  Bmp rle = plain;
  rle.depth = 8, rle.compression = 1, rle.palette = RandomPalette(256), rle.data = RandomRle(true, 256, 12);
  Bmp fields = plain;
  fields.header_size = 56, fields.depth = 16, fields.compression = 3, fields.masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
  fields.data = RandomRows(3, 14);
  for (const Bmp* b : {&plain, &indexed, &rle, &fields}) {
    const Bytes file = b->File();
    for (std::size_t size = 26; size < file.size(); ++size)
      ExpectSameAsOld(file.substr(0, size), "cut to " + std::to_string(size) + " bytes");
    // Only packed indices load without their last row's padding.
    EXPECT_EQ(NewLoader(file.substr(0, file.size() - 1)).has_value(), b == &indexed);
  }
  // Offsets past the end: a header longer than the file (its palette reads as zeros), pixels beyond it.
  Bytes long_header = indexed.File();
  long_header.replace(14, 4, Bytes("\xF0\xFF\xFF\x7F", 4));
  ExpectSameAsOld(long_header, "header size past the end");
  ASSERT_TRUE(NewLoader(long_header).has_value());
  Bytes far_pixels = plain.File();
  far_pixels.replace(10, 4, Bytes("\x00\x00\x01\x00", 4));
  ExpectSameAsOld(far_pixels, "pixels past the end");
}

TEST(BmpOracle, ThirtyTwoBitRgbHasNoAlphaAndItsBlackIsTransparent) {
  // The old loader took the fourth byte as alpha (and, all zero, as opaque); now it is padding.
  Bmp b;
  b.width = 3, b.height = 2, b.depth = 32;
  for (const std::uint32_t p : {0x80FF0000u, 0x00000000u, 0xFF000000u, 0x12345678u, 0x00000001u, 0x00FFFFFFu})
    Put(b.data, p, 4);
  for (const std::uint32_t header : {12u, 40u, 124u}) {
    b.header_size = header;
    const auto image = NewLoader(b.File());
    ASSERT_TRUE(image.has_value()) << header;
    EXPECT_FALSE(image->has_alpha) << header;
    // Bottom-up rows: the file's second row is the picture's first.
    const std::uint32_t rgb[] = {0x345678, 0x000001, 0xFFFFFF, 0xFF0000, 0x000000, 0x000000};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(image->pixels[i] & 0xFFFFFFu, rgb[i]) << header << " pixel " << i;
    const auto old_image = OldLoader(b.File());
    ASSERT_TRUE(old_image.has_value());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(image->pixels[i] & 0xFFFFFFu, old_image->pixels[i] & 0xFFFFFFu) << i;
  }
}

}  // namespace
