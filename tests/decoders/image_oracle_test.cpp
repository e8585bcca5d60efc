// The portable image decoders against SDL_image (libpng, libjpeg) on files written by ImageMagick: every
// kind of PNG and JPEG gives the same pixels as the desktop loader always gave, so nothing that loaded
// before changes. Pixels left out (alpha 0) are compared on their alpha only.
#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/image_decode.h"
#include "fixture.h"

namespace {

namespace fs = std::filesystem;

// What the kit's loader made of a file when it went through SDL_image.
std::optional<kit::DecodedImage> DecodeWithSdl(const std::string& path) {
  SDL_Surface* surface = IMG_Load(path.c_str());
  if (surface == nullptr) return std::nullopt;
  const bool has_alpha = SDL_ISPIXELFORMAT_ALPHA(surface->format->format) || SDL_HasColorKey(surface);
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(surface);
  if (argb == nullptr) return std::nullopt;
  kit::DecodedImage image;
  image.width = argb->w;
  image.height = argb->h;
  image.has_alpha = has_alpha;
  image.pixels.resize(std::size_t(argb->w) * argb->h);
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(&image.pixels[std::size_t(y) * argb->w], static_cast<char*>(argb->pixels) + y * argb->pitch,
                4 * std::size_t(argb->w));
  SDL_FreeSurface(argb);
  if (!has_alpha)
    for (auto& p : image.pixels) p = (p & 0xFFFFFFu) == 0 ? 0u : (p | 0xFF000000u);
  return image;
}

int Differing(const kit::DecodedImage& a, const kit::DecodedImage& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int differing = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const bool left_out = (a.pixels[i] >> 24) == 0 || (b.pixels[i] >> 24) == 0;
    differing += left_out ? (a.pixels[i] >> 24) != (b.pixels[i] >> 24) : a.pixels[i] != b.pixels[i];
  }
  return differing;
}

class ImageOracle : public ::testing::Test {
 protected:
  fs::path dir = fixture::MakeTempFolder("image-oracle-");
  std::string source = (dir / "source.png").string();

  void SetUp() override {
    // 61 x 37 (odd sides exercise padding and chroma edges): gradients, pure black, a transparent
    // band and a half-transparent one.
    std::vector<std::uint32_t> pixels(61 * 37);
    for (int y = 0; y < 37; ++y)
      for (int x = 0; x < 61; ++x) {
        std::uint32_t p = 0xFF000000u | std::uint32_t(x * 4) << 16 | std::uint32_t(y * 7) << 8 | std::uint32_t((x * y) & 0xFF);
        if (x < 5) p = 0xFF000000u;
        if (y >= 30 && x >= 40) p = 0x00000000u;
        if (y >= 30 && x < 20) p = (p & 0xFFFFFFu) | 0x80000000u;
        pixels[std::size_t(y) * 61 + x] = p;
      }
    ASSERT_TRUE(fixture::SavePng(source, pixels.data(), 61, 37));
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs ImageMagick on the source: `output` is "FORMAT:name"; the written file's path.
  std::string Convert(const std::string& options, const std::string& output) {
    const std::size_t colon = output.find(':');
    const std::string path = (dir / output.substr(colon + 1)).string();
    const std::string line = "convert " + source + " " + options + " " + output.substr(0, colon + 1) + path;
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return path;
  }
};

TEST_F(ImageOracle, PngAndJpegAsTheDesktopLoaderGaveThem) {
  struct Case { const char* options; const char* output; };
  const Case cases[] = {
      {"", "PNG32:rgba.png"},
      {"-background black -alpha remove", "PNG24:rgb.png"},
      {"-colors 64", "PNG8:palette-keyed.png"},
      {"-alpha off -colors 64", "PNG8:palette.png"},
      {"", "PNG64:rgba16.png"},
      {"-alpha off", "PNG48:rgb16.png"},
      {"-interlace PNG", "PNG32:interlaced.png"},
      {"-alpha off -colorspace Gray -depth 8", "PNG:grey8.png"},
      {"-alpha off -colorspace Gray -depth 4", "PNG:grey4.png"},
      {"-alpha off -colorspace Gray -depth 1", "PNG:grey1.png"},
      {"-colorspace Gray", "PNG:grey-alpha.png"},
      {"-alpha off -quality 90 -sampling-factor 4:2:0", "JPG:420.jpg"},
      {"-alpha off -quality 90 -sampling-factor 4:2:2", "JPG:422.jpg"},
      {"-alpha off -quality 95 -sampling-factor 4:4:4", "JPG:444.jpg"},
      {"-alpha off -colorspace Gray", "JPG:grey.jpg"},
      {"-alpha off -interlace JPEG", "JPG:progressive.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string file = Convert(c.options, c.output);
    const auto ours = kit::DecodeImageFile(file.c_str());
    const auto theirs = DecodeWithSdl(file);
    ASSERT_TRUE(ours.has_value());
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(ours->has_alpha, theirs->has_alpha);
    EXPECT_EQ(Differing(*ours, *theirs), 0);
  }
}

// Metadata segments may push the frame header far into the file (here past 128 KB); the picture is the
// same as without them.
TEST_F(ImageOracle, JpegWithLargeMetadataBeforeTheFrame) {
  const std::string plain_path = Convert("-alpha off", "JPG:plain.jpg");
  std::ifstream in(plain_path, std::ios::binary);
  const std::string plain{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string segment("\xFF\xE1\xFF\xFF", 4);  // APP1, 65533 bytes of payload.
  segment += "Exif";
  segment.resize(2 + 65535, '\0');
  const std::string padded = plain.substr(0, 2) + segment + segment + plain.substr(2);
  const auto a = kit::DecodeImage(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  const auto b = kit::DecodeImage(reinterpret_cast<const unsigned char*>(padded.data()), padded.size());
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(a->pixels, b->pixels);
}

}  // namespace
