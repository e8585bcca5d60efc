/*
 * Paints small test images in memory as 0xAARRGGBB pixels, writes them as PNG and BMP files, and
 * supplies scripted mouse input. AssetFolder ties the image half together: its constructor makes a
 * temporary folder, fills it through the pixel painters and the two savers, then makes it the
 * process's working directory, which its destructor undoes. Relative names such as img/lane.png
 * therefore resolve only while such an object lives. The mouse scripts share no state with it and
 * depend on the frame number alone.
 */
#include "fixture.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "decode/image_decode.h"

#include <stb/stb_image_write.h>

namespace fixture {
namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Appends the lowest byte first, so 54 in four bytes becomes 36 00 00 00 in hex. `bytes` must not
// exceed 4, since a shift by 32 bits is undefined.
void PutLittleEndian(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

// Lane: a grey belt in rows 16..64 with darker stripes every 32 columns, wood above and below.
std::vector<std::uint32_t> LanePixels() {
  std::vector<std::uint32_t> p(640 * 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 640; ++x) {
      std::uint32_t c = 0xFF806040u;
      if (y >= 16 && y <= 64) c = (x % 32 < 2) ? 0xFF505050u : 0xFF909090u;
      if (y == 0 || y == 119) c = 0xFF302010u;
      p[y * 640 + x] = c;
    }
  return p;
}

// Salmon: a white plate (ellipse) with an orange centre; transparent outside, soft alpha at the rim.
std::vector<std::uint32_t> SalmonPixels() {
  std::vector<std::uint32_t> p(64 * 48, 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // The centre lies between pixels, which keeps the plate symmetric. At (1, 24) dx is about
      // -0.984 and d about 0.97, so that pixel belongs to the soft rim; column 0 gives d above 1
      // and stays transparent.
      const double dx = (x - 31.5) / 31.0, dy = (y - 23.5) / 22.0, d = dx * dx + dy * dy;
      if (d > 1.0) continue;
      std::uint32_t c = d < 0.3 ? kSalmonCentre : 0xFFF0F0F0u;
      if (d > 0.85) c = (c & 0x00FFFFFFu) | 0x80000000u;
      p[y * 64 + x] = c;
    }
  return p;
}

}  // namespace

bool SavePng(const std::string& path, const std::uint32_t* pixels, int width, int height) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
    // The PNG writer wants bytes in R, G, B, A order: 0xFFF08040 becomes F0 80 40 FF, whatever the
    // machine's byte order.
    rgba[4 * i + 0] = static_cast<unsigned char>(pixels[i] >> 16);
    rgba[4 * i + 1] = static_cast<unsigned char>(pixels[i] >> 8);
    rgba[4 * i + 2] = static_cast<unsigned char>(pixels[i]);
    rgba[4 * i + 3] = static_cast<unsigned char>(pixels[i] >> 24);
  }
  return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

bool SaveBmp24(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16.
  const int stride = (width * 3 + 3) & ~3;
  std::string bmp = "BM";
  PutLittleEndian(bmp, 54 + static_cast<std::uint32_t>(stride) * height, 4);
  PutLittleEndian(bmp, 0, 4);
  // Pixel data starts after the 14-byte file header and the 40-byte info header.
  PutLittleEndian(bmp, 54, 4);
  PutLittleEndian(bmp, 40, 4);
  PutLittleEndian(bmp, static_cast<std::uint32_t>(width), 4);
  PutLittleEndian(bmp, static_cast<std::uint32_t>(height), 4);  // Bottom-up rows.
  PutLittleEndian(bmp, 1, 2);
  PutLittleEndian(bmp, 24, 2);
  for (int i = 0; i < 6; ++i) PutLittleEndian(bmp, 0, 4);
  for (int y = height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < width; ++x) PutLittleEndian(row, pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu, 3);
    row.resize(stride, '\0');
    bmp += row;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
  // fclose comes first so that the file is closed even after a short write; it can also report
  // buffered data that failed to reach the disk.
  return std::fclose(f) == 0 && ok;
}

std::vector<std::uint32_t> LoadPixels(const std::string& path, int* width, int* height) {
  auto image = kit::DecodeImageFile(path.c_str());
  // On failure `*width` and `*height` keep their old values.
  if (!image) return {};
  *width = image->width;
  *height = image->height;
  return std::move(image->pixels);
}

std::filesystem::path MakeTempFolder(const std::string& prefix) {
  std::random_device entropy;
  std::mt19937_64 generator(entropy());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto folder = std::filesystem::temp_directory_path() / (prefix + std::to_string(generator() % 1000000000));
    std::error_code error;
    // True only for a newly created folder, so a name already taken leads to another attempt.
    if (std::filesystem::create_directory(folder, error)) return folder;
  }
  return {};
}

// For tiles 0 to 15 every channel stays within a byte; tile 15 gives red 235, green 65, blue 225.
std::uint32_t EffectTileColour(int tile) {
  return 0xFF000000u | (static_cast<std::uint32_t>(40 + tile * 13) << 16) | (static_cast<std::uint32_t>(200 - tile * 9) << 8) |
         static_cast<std::uint32_t>(60 + tile * 11);
}

AssetFolder::AssetFolder() {
  path_ = MakeTempFolder("netaporon-fixture-");
  std::filesystem::create_directories(path_ / "img");
  std::filesystem::create_directories(path_ / "sound");
  const auto lane = LanePixels();
  SavePng((path_ / "img/lane.png").string(), lane.data(), 640, 120);
  const auto salmon = SalmonPixels();
  SavePng((path_ / "img/salmon.png").string(), salmon.data(), 64, 48);

  // Logo: a framed box at the top; black around it is transparent.
  std::vector<std::uint32_t> logo(640 * 480, 0xFF000000u);
  // The frame is 4 pixels thick. Its 0xFF010101 is deliberately not exact black, which would load
  // as transparent.
  for (int y = 40; y < 120; ++y)
    for (int x = 120; x < 520; ++x) logo[y * 640 + x] = (y < 44 || y > 115 || x < 124 || x > 515) ? 0xFF010101u : 0xFFE05030u;
  SaveBmp24((path_ / "img/Logo.bmp").string(), logo, 640, 480);

  // Closing sign: a 200 x 80 board with a black (transparent) window in it.
  std::vector<std::uint32_t> sign(200 * 80, 0xFF8A5A2Au);
  for (int y = 20; y < 60; ++y)
    for (int x = 40; x < 160; ++x) sign[y * 200 + x] = 0xFF000000u;
  SaveBmp24((path_ / "img/close.bmp").string(), sign, 200, 80);

  // Effect sheet: 16 tiles of 64 x 48, each a solid square of its own colour on black.
  std::vector<std::uint32_t> sheet(512 * 96, 0xFF000000u);
  for (int k = 0; k < 16; ++k)
    for (int y = 8; y < 40; ++y)
      for (int x = 16; x < 48; ++x) sheet[((k / 8) * 48 + y) * 512 + (k % 8) * 64 + x] = EffectTileColour(k);
  SaveBmp24((path_ / "img/Effect.bmp").string(), sheet, 512, 96);

  // The headless backend only needs the sounds to be readable.
  for (const char* name : {"sound/bgm.mp3", "sound/se1.mp3", "sound/se2.mp3"}) WriteFile(path_ / name, "ID3 fixture");

  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

AssetFolder::~AssetFolder() {
  std::error_code ignored;
  // The working directory is moved back before the deletion, because some systems refuse to remove
  // a directory in use. The error_code overloads report failures without throwing from the
  // destructor.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

headless::MouseSample ScriptedPlayer(int frame) {
  if (frame == 1) return {kit::kLeftButton, 320, 240};
  if (frame < 4 || frame > 3890 || frame % 2 != 0) return {};
  // Even frames from 4 to 3890 click; y cycles through 40, 160, 280 and 400. Frame 4 gives x 148,
  // y 280.
  return {kit::kLeftButton, (frame * 37) % 640, 40 + 120 * ((frame / 2) % 4)};
}

std::function<headless::MouseSample(int)> ClickAt(std::vector<std::pair<int, headless::MouseSample>> clicks) {
  // If a frame is listed twice, the first entry wins. The lambda holds its own copy of the map, so
  // it can outlive this call.
  std::map<int, headless::MouseSample> by_frame(clicks.begin(), clicks.end());
  return [by_frame](int frame) {
    auto it = by_frame.find(frame);
    return it == by_frame.end() ? headless::MouseSample{} : it->second;
  };
}

}  // namespace fixture
