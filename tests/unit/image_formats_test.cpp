// The BMP, TGA and DDS decoders on tiny files made here: the pixels and alpha each kind must give, and
// hostile headers (sides too large, data cut short, runs past the picture) refused. Runs on every target.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decode/image_decode.h"
#include "decode/image_formats.h"

namespace {

using Bytes = std::string;
using Pixels = std::vector<std::uint32_t>;
using Decoder = std::optional<kit::DecodedImage> (*)(const unsigned char*, std::size_t);

// Writes the low `bytes` bytes of v, lowest first, the order in which these formats store their
// numbers. A negative side is sign-extended by the conversion to 64 bits, so -2 in four bytes
// becomes FE FF FF FF. At most 8 bytes may be asked for: a larger count would shift by 64 bits or
// more, which is undefined.
Bytes Le(std::uint64_t v, int bytes) {
  Bytes out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}

// Passes the length along with the data, because the files are full of zero bytes. For the same
// reason a literal holding zeros must be given its length when it becomes Bytes, or it would end
// at the first one.
std::optional<kit::DecodedImage> Decode(Decoder decoder, const Bytes& file) {
  return decoder(reinterpret_cast<const unsigned char*>(file.data()), file.size());
}

// One file and the picture it must give. Pixels are 0xAARRGGBB whatever the order in the file: the
// bytes 01 02 03 of a 24-bit pixel, blue first, are expected as 0xFF030201.
struct Expected {
  const char* name;
  Bytes file;
  int width, height;
  // When this is false the expected pixels have alpha FF, even where the file's spare byte held
  // something else.
  bool has_alpha;
  Pixels pixels;  // Row by row from the top.
};

void ExpectDecodes(Decoder decoder, const std::vector<Expected>& cases) {
  for (const Expected& c : cases) {
    const auto image = Decode(decoder, c.file);
    // ASSERT leaves the function here, so the empty optional is not read below. The cases after a
    // failing one in the same list are then not run.
    ASSERT_TRUE(image.has_value()) << c.name;
    EXPECT_EQ(image->width, c.width) << c.name;
    EXPECT_EQ(image->height, c.height) << c.name;
    EXPECT_EQ(image->has_alpha, c.has_alpha) << c.name;
    EXPECT_EQ(image->pixels, c.pixels) << c.name;
  }
}

// A refusal is an empty optional. Nothing is read from the result, so EXPECT is enough and one
// failure does not hide the cases after it.
void ExpectRefused(Decoder decoder, const std::vector<std::pair<const char*, Bytes>>& cases) {
  for (const auto& [name, file] : cases) EXPECT_FALSE(Decode(decoder, file).has_value()) << name;
}

// ---- BMP

// `extra` (bit masks or a palette) follows the first 40 bytes of the info header.
Bytes Bmp(std::int32_t width, std::int32_t height, int depth, std::uint32_t compression, const Bytes& extra,
          const Bytes& data, std::uint32_t header_size = 40, std::uint32_t colours = 0) {
  // The fields before `extra` come to exactly 40 bytes. header_size is merely written into the
  // first field here, so the case with a header of 20 bytes still carries all 40 and differs in
  // what it claims.
  Bytes header = Le(header_size, 4) + Le(width, 4) + Le(height, 4) + Le(1, 2) + Le(depth, 2) + Le(compression, 4) +
                 Le(static_cast<std::uint32_t>(data.size()), 4) + Le(0, 8) + Le(colours, 4) + Le(0, 4) + extra;
  // Fills up a header declared longer than what was written. With 56 declared and four masks
  // given, 40 + 16 is already 56 and nothing is added; a longer header is never cut.
  if (header.size() < header_size) header.resize(header_size, '\0');
  // The file header is 14 bytes: the two letters, the file size, four zero bytes and the offset of
  // the pixels. The offset counts `extra` too, so with three palette entries the data starts at 14
  // + 40 + 12 = 66.
  return "BM" + Le(static_cast<std::uint32_t>(14 + header.size() + data.size()), 4) + Le(0, 4) +
         Le(static_cast<std::uint32_t>(14 + header.size()), 4) + header + data;
}

TEST(ImageFormats, BmpKinds) {
  // Red, green and blue as entries 0, 1 and 2, each stored as blue, green, red and a zero byte.
  // The cases that decode leave the header's colour count at 0 although there are just these three
  // entries.
  const Bytes palette = Le(0x00FF0000, 4) + Le(0x0000FF00, 4) + Le(0x000000FF, 4);
  // In the 4-bit case the high half of a byte is the left pixel: 01 20 gives the indices 0, 1, 2
  // and an unused 0. Five-bit channels round down: 16 of 31 is 131.6 of 255, expected as 0x83. The
  // RLE8 codes fill the bottom row first, so the run of index 1 shows up in the second half of the
  // expected pixels.
  ExpectDecodes(kit::DecodeBmp, {
      // Rows bottom-up, each padded to four bytes.
      {"24-bit", Bmp(2, 2, 24, 0, "", Bytes("\x01\x02\x03\x04\x05\x06\0\0\x07\x08\x09\0\0\0\0\0", 16)), 2, 2, false,
       {0xFF090807, 0xFF000000, 0xFF030201, 0xFF060504}},
      {"24-bit top-down", Bmp(1, -2, 24, 0, "", Bytes("\x01\x02\x03\0\x04\x05\x06\0", 8)), 1, 2, false,
       {0xFF030201, 0xFF060504}},
      {"4-bit palette", Bmp(3, 1, 4, 0, palette, Bytes("\x01\x20\0\0", 4)), 3, 1, false,
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
      // 5-6-5: red and blue 5 bits stretched rounding down, green's two halves stretched apart and added.
      {"16-bit 5-6-5 bit fields", Bmp(3, 1, 16, 3, Le(0xF800, 4) + Le(0x07E0, 4) + Le(0x001F, 4), Le(0xFFFF, 2) + Le(0x2124, 2) + Le(0x07E0, 2) + Le(0, 2)),
       3, 1, false, {0xFFFFFEFF, 0xFF202420, 0xFF00FE00}},
      {"16-bit 5-5-5 default", Bmp(1, 1, 16, 0, "", Le(0x4210, 2) + Le(0, 2)), 1, 1, false, {0xFF838383}},
      {"32-bit bit fields with alpha", Bmp(1, 1, 32, 3, Le(0xFF0000, 4) + Le(0xFF00, 4) + Le(0xFF, 4) + Le(0xFF000000, 4), Le(0x80102030, 4), 56),
       1, 1, true, {0x80102030}},
      // The fourth byte of BI_RGB is padding, not alpha.
      {"32-bit BI_RGB", Bmp(1, 1, 32, 0, "", Le(0x00102030, 4)), 1, 1, false, {0xFF102030}},
      // Codes: a run of 2, line end, a literal run of 3 (padded), end. Unreached pixels take index 0.
      {"RLE8", Bmp(4, 2, 8, 1, palette, Bytes("\x02\x01\x00\x00\x00\x03\x02\x01\x02\x00\x00\x01", 12)), 4, 2, false,
       {0xFF0000FF, 0xFF00FF00, 0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000}},
  });
  // A case should have one reason to be refused. The 9000 wide picture therefore brings all its
  // 27000 bytes, leaving its width as the reason. INT_MIN has no positive counterpart in 32 bits,
  // so turning it into a top-down height would overflow. The index past the palette is the 3 in 01
  // 30, with the colour count set to 3.
  ExpectRefused(kit::DecodeBmp, {
      {"9000 wide", Bmp(9000, 1, 24, 0, "", Bytes(27000, '\0'))},
      {"INT_MIN high", Bmp(1, INT32_MIN, 24, 0, "", Bytes(4, '\0'))},
      {"zero wide", Bmp(0, 1, 24, 0, "", Bytes(4, '\0'))},
      {"header of 20 bytes", Bmp(1, 1, 24, 0, "", Bytes(4, '\0'), 20)},
      {"last row cut short", Bmp(2, 2, 24, 0, "", Bytes(12, '\0'))},
      {"RLE without its end code", Bmp(4, 2, 8, 1, palette, Bytes("\x02\x01\x00\x00", 4))},
      // RLE only at its own depth: a 56-byte file of RLE8 marked 32-bit once claimed 8192 x 8192 pixels.
      {"RLE8 marked 32-bit", Bmp(8192, 8192, 32, 1, "", Bytes("\x00\x01", 2))},
      {"RLE8 marked 4-bit", Bmp(4, 2, 4, 1, palette, Bytes("\x02\x01\x00\x01", 4))},
      {"RLE4 marked 8-bit", Bmp(4, 2, 8, 2, palette, Bytes("\x02\x12\x00\x01", 4))},
      {"index past the palette", Bmp(3, 1, 4, 0, palette, Bytes("\x01\x30\0\0", 4), 40, 3)},
      {"unknown masks", Bmp(1, 1, 16, 3, Le(0xF000, 4) + Le(0x0F00, 4) + Le(0x00FF, 4), Bytes(4, '\0'))},
      {"not a bitmap", Bytes("BA") + Bytes(60, '\0')},
  });
}

// ---- TGA

Bytes TgaHeader(int type, int width, int height, int depth, int descriptor, int map_type = 0, int map_first = 0,
                int map_length = 0, int map_bits = 0, const Bytes& id = "") {
  // These fields make the 18-byte header, with the id right after it. A colour map and then the
  // pixels are appended by the caller, in that order. The id's length has one byte, so an id may
  // have at most 255 characters.
  return Le(static_cast<std::uint32_t>(id.size()), 1) + Le(map_type, 1) + Le(type, 1) + Le(map_first, 2) +
         Le(map_length, 2) + Le(map_bits, 1) + Le(0, 4) + Le(width, 2) + Le(height, 2) + Le(depth, 1) +
         Le(descriptor, 1) + id;
}

TEST(ImageFormats, TgaKinds) {
  // The 26-byte footer: two zero offsets, the 17-character signature and a closing zero. It comes
  // after the pixels and must not change them.
  const Bytes footer = Le(0, 8) + "TRUEVISION-XFILE." + Bytes(1, '\0');
  // Four pixels of three bytes, blue first. Every byte differs, so a swapped channel, pixel or row
  // shows in the result.
  const Bytes bgr = Bytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12);
  // The low four bits of the descriptor count the alpha bits: 0x28 is top-down with 8, 0x21
  // top-down with 1. Map indices count from the map's first entry, so with first entry 5 the
  // indices 6 and 5 pick the second and then the first colour. In a packet byte the top bit means
  // a run and the rest is the length less one: 0x82 repeats a pixel three times, 0x00 is followed
  // by one literal pixel.
  ExpectDecodes(kit::DecodeTga, {
      // Bottom-up unless descriptor bit 5; right to left with bit 4.
      {"24-bit", TgaHeader(2, 2, 2, 24, 0) + bgr, 2, 2, false, {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}},
      {"24-bit top-down, footer", TgaHeader(2, 2, 2, 24, 0x20) + bgr + footer, 2, 2, false,
       {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}},
      {"24-bit right to left", TgaHeader(2, 2, 1, 24, 0x30) + bgr.substr(0, 6), 2, 1, false, {0xFF060504, 0xFF030201}},
      {"32-bit, 8 alpha bits", TgaHeader(2, 1, 1, 32, 0x28) + Le(0x40102030, 4), 1, 1, true, {0x40102030}},
      {"32-bit, no alpha bits", TgaHeader(2, 1, 1, 32, 0x20) + Le(0x40102030, 4), 1, 1, false, {0xFF102030}},
      {"16-bit, 1 alpha bit", TgaHeader(2, 2, 1, 16, 0x21) + Le(0x7C00, 2) + Le(0x83FF, 2), 2, 1, true,
       {0x00FF0000, 0xFF00FFFF}},
      {"16-bit, no alpha bit", TgaHeader(2, 1, 1, 16, 0x20) + Le(0x7C00, 2), 1, 1, false, {0xFFFF0000}},
      {"8-bit grey, id field", TgaHeader(3, 2, 1, 8, 0x20, 0, 0, 0, 0, "name") + Bytes("\x00\x80", 2), 2, 1, false,
       {0xFF000000, 0xFF808080}},
      {"16-bit grey and alpha", TgaHeader(3, 1, 1, 16, 0x28) + Bytes("\x80\x40", 2), 1, 1, true, {0x40808080}},
      // Colour-mapped: indices from the first entry, entries of 24 or 16 (1 alpha bit) bits.
      {"colour map of 24-bit entries", TgaHeader(1, 2, 1, 8, 0x20, 1, 5, 2, 24) + bgr.substr(0, 6) + Bytes("\x06\x05", 2),
       2, 1, false, {0xFF060504, 0xFF030201}},
      {"colour map of 16-bit entries", TgaHeader(1, 2, 1, 8, 0x21, 1, 0, 2, 16) + Le(0x001F, 2) + Le(0x801F, 2) + Bytes("\x00\x01", 2),
       2, 1, true, {0x000000FF, 0xFF0000FF}},
      {"true-colour after a colour map", TgaHeader(2, 1, 1, 24, 0x20, 1, 0, 1, 24) + Bytes("\xFF\xFF\xFF", 3) + bgr.substr(0, 3),
       1, 1, false, {0xFF030201}},
      // RLE: a run crossing the row end, then a literal packet.
      {"RLE true-colour", TgaHeader(10, 2, 2, 24, 0x20) + Bytes("\x82\x01\x02\x03\x00\x04\x05\x06", 8), 2, 2, false,
       {0xFF030201, 0xFF030201, 0xFF030201, 0xFF060504}},
      {"RLE grey", TgaHeader(11, 3, 1, 8, 0x20) + Bytes("\x82\x7F", 2), 3, 1, false, {0xFF7F7F7F, 0xFF7F7F7F, 0xFF7F7F7F}},
      {"RLE colour-mapped", TgaHeader(9, 2, 1, 8, 0x20, 1, 0, 1, 32) + Bytes("\x01\x02\x03\x04", 4) + Bytes("\x81\x00", 2),
       2, 1, false, {0xFF030201, 0xFF030201}},
  });
  // The limits are missed by as little as possible: 11 of 12 pixel bytes, a run of 3 in a picture
  // of 2 pixels, index 7 where the map holds 5 and 6.
  ExpectRefused(kit::DecodeTga, {
      {"unknown image type", TgaHeader(4, 1, 1, 24, 0) + bgr},
      {"9000 wide", TgaHeader(2, 9000, 1, 24, 0) + Bytes(27000, '\0')},
      {"zero high", TgaHeader(2, 1, 0, 24, 0) + bgr},
      {"pixels cut short", TgaHeader(2, 2, 2, 24, 0) + bgr.substr(0, 11)},
      {"RLE run past the picture", TgaHeader(10, 2, 1, 24, 0) + Bytes("\x82\x01\x02\x03", 4)},
      {"RLE data cut short", TgaHeader(10, 2, 2, 24, 0) + Bytes("\x82\x01\x02\x03\x00\x04\x05", 7)},
      {"index outside the colour map", TgaHeader(1, 1, 1, 8, 0, 1, 5, 2, 24) + bgr.substr(0, 6) + Bytes("\x07", 1)},
      {"colour-mapped without a map", TgaHeader(1, 1, 1, 8, 0) + Bytes("\x00", 1)},
      {"map fields without a map", TgaHeader(2, 1, 1, 24, 0, 0, 0, 3, 24) + bgr},
      {"grey of 24 bits", TgaHeader(3, 1, 1, 24, 0) + bgr},
      {"24-bit with alpha bits", TgaHeader(2, 1, 1, 24, 0x08) + bgr},
      {"interleaved rows", TgaHeader(2, 1, 1, 24, 0x40) + bgr},
  });
}

// A TGA file has no signature at its start, unlike BMP and DDS, so the decoder has to tell by
// whether the header fields make sense together.
TEST(ImageFormats, RandomBytesAreNotTakenForTga) {
  // The fixed seed gives the same files on every run and every target, since the standard defines
  // this generator's sequence.
  std::mt19937 random(9);
  int taken = 0;
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 64 to 575 bytes, so an 18-byte header always fits and a file is not refused
    // merely for lacking one.
    Bytes file(64 + i % 512, '\0');
    for (char& c : file) c = static_cast<char>(random());
    taken += Decode(kit::DecodeTga, file).has_value();
  }
  EXPECT_EQ(taken, 0);
}

// ---- DDS

constexpr std::uint32_t kRgb = 0x40, kAlphaPixels = 0x1, kFourCc = 0x4;

// Makes the four magic bytes and the 124-byte header, 128 bytes in all; the caller appends the
// pixels. The height is stored before the width. Exactly four bytes are read from four_cc, so it
// must point to at least that many.
Bytes Dds(int width, int height, std::uint32_t flags, const char* four_cc, int bits, std::uint32_t r, std::uint32_t g,
          std::uint32_t b, std::uint32_t a) {
  Bytes out = "DDS " + Le(124, 4) + Le(0x1007, 4) + Le(height, 4) + Le(width, 4) + Le(0, 4 * 2) + Le(1, 4) + Bytes(44, '\0');
  out += Le(32, 4) + Le(flags, 4) + Bytes(four_cc, 4) + Le(bits, 4) + Le(r, 4) + Le(g, 4) + Le(b, 4) + Le(a, 4);
  out += Le(0x1000, 4) + Bytes(16, '\0');
  return out;
}
// With the bit count and masks all zero, the four-character code alone says how the blocks are
// packed.
Bytes Dxt(int width, int height, const char* four_cc) { return Dds(width, height, kFourCc, four_cc, 0, 0, 0, 0, 0); }

TEST(ImageFormats, DdsKinds) {
  // Stands for no four-character code. An empty literal would not do, being one byte long where
  // Dds reads four.
  const char none[5] = {0, 0, 0, 0, 0};
  // DXT colour blocks: pure red and pure blue end points with indices 0, 1, 2, 3 on every row.
  const Bytes four_colour = Le(0xF800, 2) + Le(0x001F, 2) + Bytes(4, '\xE4');
  // The same two colours in the other order. A first end point that is not the larger number
  // switches a DXT1 block to three colours: index 2 is then the midpoint, 0x800080, and index 3 is
  // transparent black. The byte E4 is 11 10 01 00 in binary and is read from its low end, giving
  // 0, 1, 2, 3.
  const Bytes three_colour = Le(0x001F, 2) + Le(0xF800, 2) + Bytes(4, '\xE4');
  // Index 2 is two thirds of the first end point and one third of the second, so red 170 (AA) and
  // blue 85 (55); index 3 is the reverse.
  const Pixels four_row = {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA};
  // Alpha counts by its flag, not its mask: X8R8G8B8 has the mask but not the flag. In the partial
  // DXT1 block the transparent pixel lies outside the picture, so has_alpha stays false. DXT3
  // alphas are read low half first: F0 5A gives 0, F, A, 5. In the first DXT5 case index 2 is 6/7
  // of 255, rounded to DB, and index 7 is 1/7, 24. Full green is FF here, where the BMP case above
  // expects FE.
  ExpectDecodes(kit::DecodeDds, {
      {"A8R8G8B8", Dds(2, 1, kRgb | kAlphaPixels, none, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) + Le(0x80102030, 4) + Le(0x00FFFFFF, 4),
       2, 1, true, {0x80102030, 0x00FFFFFF}},
      {"X8R8G8B8", Dds(1, 1, kRgb, none, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) + Le(0x00102030, 4), 1, 1, false, {0xFF102030}},
      {"A8B8G8R8", Dds(1, 1, kRgb | kAlphaPixels, none, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000) + Le(0x80102030, 4), 1, 1, true,
       {0x80302010}},
      {"R8G8B8", Dds(1, 2, kRgb, none, 24, 0xFF0000, 0xFF00, 0xFF, 0) + Bytes("\x01\x02\x03\x04\x05\x06", 6), 1, 2, false,
       {0xFF030201, 0xFF060504}},
      {"R5G6B5", Dds(2, 1, kRgb, none, 16, 0xF800, 0x07E0, 0x001F, 0) + Le(0xFFFF, 2) + Le(0x0821, 2), 2, 1, false,
       {0xFFFFFFFF, 0xFF080408}},
      {"A1R5G5B5", Dds(2, 1, kRgb | kAlphaPixels, none, 16, 0x7C00, 0x03E0, 0x001F, 0x8000) + Le(0x7C00, 2) + Le(0x83E0, 2),
       2, 1, true, {0x00FF0000, 0xFF00FF00}},
      {"A4R4G4B4", Dds(1, 1, kRgb | kAlphaPixels, none, 16, 0x0F00, 0x00F0, 0x000F, 0xF000) + Le(0x8F1E, 2), 1, 1, true,
       {0x88FF11EE}},
      {"DXT1, four colours", Dxt(4, 1, "DXT1") + four_colour, 4, 1, false, four_row},
      {"DXT1, transparent colour", Dxt(4, 1, "DXT1") + three_colour, 4, 1, true, {0xFF0000FF, 0xFFFF0000, 0xFF800080, 0}},
      // Blocks are cut at the picture's edge: 5 x 1 is two blocks.
      {"DXT1, partial block", Dxt(5, 1, "DXT1") + four_colour + three_colour, 5, 1, false,
       {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA, 0xFF0000FF}},
      // DXT3: 4-bit alphas; the colour block is always read with four colours.
      {"DXT3", Dxt(4, 1, "DXT3") + Bytes("\xF0\x5A", 2) + Bytes(6, '\0') + three_colour, 4, 1, true,
       {0x000000FF, 0xFFFF0000, 0xAA5500AA, 0x55AA0055}},
      // DXT5: indices 0, 1, 2, 7 with eight levels, then six levels plus 0 and 255.
      {"DXT5, eight levels", Dxt(4, 1, "DXT5") + Bytes("\xFF\x00\x88\x0E\0\0\0\0", 8) + four_colour, 4, 1, true,
       {0xFFFF0000, 0x000000FF, 0xDBAA0055, 0x245500AA}},
      {"DXT5, six levels", Dxt(4, 1, "DXT5") + Bytes("\x00\xFF\x90\x0F\0\0\0\0", 8) + four_colour, 4, 1, true,
       {0x00FF0000, 0x330000FF, 0x00AA0055, 0xFF5500AA}},
  });
  // Again the data is complete unless its length is the point: 9000 wide has all 2250 blocks of 8
  // bytes, and ATI2 its 16. The short ones lack a single byte: two DXT5 blocks need 32, four
  // 24-bit pixels 12. In the overlapping masks red and green both claim the bits 0xFF00.
  ExpectRefused(kit::DecodeDds, {
      {"bad magic", "DDS_" + Dxt(4, 4, "DXT1").substr(4) + Bytes(8, '\0')},
      {"9000 wide", Dxt(9000, 4, "DXT1") + Bytes(2250 * 8, '\0')},
      {"zero high", Dxt(4, 0, "DXT1")},
      {"DXT5 cut short", Dxt(8, 4, "DXT5") + Bytes(31, '\0')},
      {"RGB cut short", Dds(2, 2, kRgb, none, 24, 0xFF0000, 0xFF00, 0xFF, 0) + Bytes(11, '\0')},
      {"unknown four-cc", Dxt(4, 4, "ATI2") + Bytes(16, '\0')},
      {"overlapping masks", Dds(1, 1, kRgb, none, 32, 0xFFFF00, 0xFF00, 0xFF, 0) + Bytes(4, '\0')},
      {"12 bits a pixel", Dds(1, 1, kRgb, none, 12, 0xF00, 0xF0, 0xF, 0) + Bytes(2, '\0')},
  });
}

}  // namespace
