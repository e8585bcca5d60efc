// Files and calls that once made the kit's image code misbehave, each kept as a case: a hostile header
// is refused, a runaway chunk ends, odd layouts do not overflow, and clipping stays inside the canvas.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backend_support.h"
#include "fixture.h"
#include "kit.h"

namespace {

using Bytes = std::string;

void Put32Be(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}
void Put32Le(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(v >> shift);
}
void Put16Le(Bytes& out, std::uint16_t v) { Put32Le(out, v), out.resize(out.size() - 2); }

std::uint32_t Crc32(const Bytes& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG chunk; `stated_length` lets a chunk claim more bytes than it holds.
Bytes Chunk(const char* type, const Bytes& body, std::uint32_t stated_length) {
  Bytes out;
  Put32Be(out, stated_length);
  const Bytes typed = type + body;
  out += typed;
  Put32Be(out, Crc32(typed));
  return out;
}
Bytes Chunk(const char* type, const Bytes& body) { return Chunk(type, body, static_cast<std::uint32_t>(body.size())); }

Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
  Bytes ihdr;
  Put32Be(ihdr, width);
  Put32Be(ihdr, height);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace.
  return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", ihdr);
}

// A BMP file header and an info header of `header_size` bytes stating the given sides; no pixels follow.
Bytes BmpClaiming(std::uint32_t header_size, std::int32_t width, std::int32_t height) {
  Bytes out = "BM";
  Put32Le(out, 14 + header_size);
  Put32Le(out, 0);
  Put32Le(out, 14 + header_size);
  Put32Le(out, header_size);
  if (header_size == 12) {
    Put16Le(out, static_cast<std::uint16_t>(width));
    Put16Le(out, static_cast<std::uint16_t>(height));
    Put16Le(out, 1);
    Put16Le(out, 24);
  } else {
    Put32Le(out, static_cast<std::uint32_t>(width));
    Put32Le(out, static_cast<std::uint32_t>(height));
    Put16Le(out, 1);
    Put16Le(out, 32);
    out.resize(14 + 40, '\0');  // The rest of a 40-byte header; a larger stated size is not filled in.
  }
  return out;
}

// A 56-byte bitmap: 8192 x 8192, 32 bits per pixel, compression RLE8, and only the end-of-bitmap code.
Bytes RleAtWrongDepth() {
  Bytes out = BmpClaiming(40, 8192, 8192);
  out[30] = 1;  // BI_RLE8
  return out + Bytes("\x00\x01", 2);
}

// A baseline JPEG's first segments up to a frame header stating the given sides, with `fill` 0xFF
// bytes before the frame header's marker (allowed padding).
Bytes JpegClaiming(int width, int height, int fill) {
  Bytes out("\xFF\xD8", 2);
  out += Bytes("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  out += Bytes(static_cast<std::size_t>(fill), '\xFF');
  out += Bytes("\xFF\xC0\x00\x11\x08", 5);
  out += static_cast<char>(height >> 8), out += static_cast<char>(height & 0xFF);
  out += static_cast<char>(width >> 8), out += static_cast<char>(width & 0xFF);
  out += Bytes("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 12);
  return out;
}

class DecodeFaults : public ::testing::Test {
 protected:
  fixture::AssetFolder folder;  // A scratch working directory.
  void TearDown() override { kit::ReleaseImages(); }

  static std::string Write(const std::string& name, const Bytes& bytes) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return name;
  }
};

TEST_F(DecodeFaults, HeadersClaimingHugePicturesAreRefusedBeforeDecoding) {
  struct Case { const char* name; Bytes bytes; };
  const Case cases[] = {
      {"png 100000 x 100000", PngHeader(100000, 100000) + Chunk("IEND", "")},
      // SDL reads any header size from 40 up, read as unsigned, as a full info header with 32-bit sides.
      {"bmp header size 0xFF000028", BmpClaiming(0xFF000028u, 786687, 589824)},
      {"bmp header size 40", BmpClaiming(40, 9000, 9000)},
      {"bmp top-down", BmpClaiming(40, 100, INT_MIN)},
      {"bmp core header 65535 x 65535", BmpClaiming(12, 65535, 65535)},
      {"bmp header size 20 (no size we know how to read)", BmpClaiming(20, 4, 4)},
      // 56 bytes: RLE8 codes (just the end code) in a 32-bit picture of the largest sides.
      {"bmp RLE8 marked 32-bit, 8192 x 8192", RleAtWrongDepth()},
      {"jpeg 65535 x 65535", JpegClaiming(65535, 65535, 0)},
      {"jpeg 65535 x 65535 behind fill bytes", JpegClaiming(65535, 65535, 3)},
      {"jpeg without a frame header", Bytes("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xD9", 10)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kit::LoadImage(Write("claim.bin", c.bytes).c_str()), -1) << c.name;
    int handles[2] = {7, 7};
    EXPECT_EQ(kit::LoadImageSheet("claim.bin", 2, 2, 1, 1, 1, handles), -1) << c.name;
    EXPECT_EQ(handles[0], -1) << c.name;
  }
}

TEST_F(DecodeFaults, ChunkRunningPastTheEndOfThePngEndsTheDecode) {
  // SDL_image ignores short reads and libpng re-parsed its stale buffer forever; the test's timeout
  // catches a return of that.
  Bytes gamma;
  Put32Be(gamma, 45455);
  Bytes rows;
  for (int y = 0; y < 3; ++y) rows += Bytes("\0\x80\x40\x20\x80\x40\x20\x80\x40\x20\x80\x40\x20", 13);
  // Stored (uncompressed) deflate block of the rows, inside a zlib wrapper.
  Bytes idat("\x78\x01\x01", 3);
  idat += static_cast<char>(rows.size()), idat += '\0';
  idat += static_cast<char>(~rows.size()), idat += '\xFF';
  idat += rows;
  std::uint32_t a = 1, b = 0;
  for (const unsigned char byte : rows) a = (a + byte) % 65521, b = (b + a) % 65521;
  Put32Be(idat, b << 16 | a);
  const Bytes good = PngHeader(4, 3) + Chunk("gAMA", gamma) + Chunk("IDAT", idat) + Chunk("IEND", "");
  ASSERT_GT(kit::LoadImage(Write("good.png", good).c_str()), 0) << "the well-formed file must load";
  const Bytes runaway = PngHeader(4, 3) + Chunk("gAMA", gamma, 0x8004) + Chunk("IDAT", idat) + Chunk("IEND", "");
  EXPECT_EQ(kit::LoadImage(Write("runaway.png", runaway).c_str()), -1);
}

TEST_F(DecodeFaults, SheetLayoutsBeyondIntStillCutOrRefuseCleanly) {
  std::vector<std::uint32_t> pixels(4 * 2, 0xFF102030u);
  ASSERT_TRUE(fixture::SavePng("sheet.png", pixels.data(), 4, 2));
  struct Case { int count, across, down, w, h; bool loads; };
  const Case cases[] = {
      {1, 65536, 65536, 1, 1, true},       // across x down is 2^32: one tile is still asked for.
      {3, INT_MAX, INT_MAX, 1, 1, true},
      {2, 2, INT_MAX, INT_MAX, 1, false},  // The second tile starts far right of the image.
      {3, 1, 3, 1, INT_MAX, false},        // The second row starts far below it.
      {2, INT_MIN, 1, 1, 1, false},
  };
  for (const auto& c : cases) {
    std::vector<int> handles(static_cast<std::size_t>(c.count), 7);
    const int result = kit::LoadImageSheet("sheet.png", c.count, c.across, c.down, c.w, c.h, handles.data());
    EXPECT_EQ(result, c.loads ? 0 : -1) << c.across << " x " << c.down;
    for (const int handle : handles) EXPECT_EQ(handle > 0, c.loads) << c.across << " x " << c.down;
  }
}

TEST_F(DecodeFaults, ImagesClippedAtTheCanvasTopLeftDrawOnlyWhatIsInside) {
  // A 6 x 4 image of distinct opaque colours, one with alpha spans and one without.
  std::vector<std::uint32_t> pixels(6 * 4);
  for (int i = 0; i < 24; ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(0x010203 * (i + 1));
  pixels[7] = 0x80FFFFFFu;  // Half transparent: a span of its own.
  ASSERT_TRUE(fixture::SavePng("small.png", pixels.data(), 6, 4));
  const int handle = kit::LoadImage("small.png");
  ASSERT_GT(handle, 0);
  struct Case { int x, y; bool transparent; };
  for (const auto& c : {Case{-5, 0, true}, Case{-5, 0, false}, Case{-3, -2, true}, Case{636, 478, true},
                        Case{-6, 0, true}, Case{0, -4, false}}) {
    kit::ClearDrawTarget();
    kit::DrawImage(c.x, c.y, handle, c.transparent);
    const std::uint32_t* canvas = kit::CanvasPixels();
    for (int y = 0; y < kit::kScreenHeight; ++y)
      for (int x = 0; x < kit::kScreenWidth; ++x) {
        const int ix = x - c.x, iy = y - c.y;
        const bool inside = ix >= 0 && ix < 6 && iy >= 0 && iy < 4;
        std::uint32_t expected = 0xFF000000u;
        if (inside) {
          const std::uint32_t p = pixels[iy * 6 + ix];
          const std::uint32_t a = c.transparent ? p >> 24 : 255;
          auto mix = [&](int shift) { return ((p >> shift & 0xFFu) * a) / 255u << shift; };
          expected = 0xFF000000u | mix(16) | mix(8) | mix(0);
        }
        ASSERT_EQ(canvas[y * kit::kScreenWidth + x], expected) << "at " << x << "," << y << " drawing at " << c.x << "," << c.y;
      }
  }
}

}  // namespace
