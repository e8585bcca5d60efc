// Loaded images and sheet tiles, each kept with its visible runs so drawing skips transparent pixels.
#include <memory>
#include <vector>

#include "asset_folder.h"
#include "backend_support.h"
#include "canvas.h"
#include "decode/image_decode.h"
#include "kit.h"

namespace kit {
namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::vector<Span> spans;
  std::vector<std::uint32_t> rows_begin;  // height + 1 entries into spans.
};

// Slot k holds handle k; slot 0 is never filled, so a zero-initialised handle draws nothing.
std::vector<std::unique_ptr<Image>> images;

std::unique_ptr<Image> MakeImage(int width, int height, std::vector<std::uint32_t> pixels) {
  auto image = std::make_unique<Image>();
  image->width = width;
  image->height = height;
  image->pixels = std::move(pixels);
  image->rows_begin.reserve(height + 1);
  for (int y = 0; y < height; ++y) {
    image->rows_begin.push_back(static_cast<std::uint32_t>(image->spans.size()));
    const std::uint32_t* row = &image->pixels[static_cast<std::size_t>(y) * width];
    for (int x = 0; x < width;) {
      const std::uint32_t alpha = row[x] >> 24;
      int end = x + 1;
      if (alpha == 0) {
        while (end < width && (row[end] >> 24) == 0) ++end;
      } else {
        const bool opaque = alpha == 255;
        while (end < width && (row[end] >> 24) != 0 && ((row[end] >> 24) == 255) == opaque &&
               end - x < 0xFFFF)
          ++end;
        image->spans.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(end - x), opaque});
      }
      x = end;
    }
  }
  image->rows_begin.push_back(static_cast<std::uint32_t>(image->spans.size()));
  return image;
}

int Register(std::unique_ptr<Image> image) {
  if (images.empty()) images.emplace_back();
  images.push_back(std::move(image));
  return static_cast<int>(images.size() - 1);
}

const Image* Find(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= images.size()) return nullptr;
  return images[handle].get();
}

// The image at the asset path; a failure is logged with its reason.
std::optional<DecodedImage> DecodeAsset(const char* name) {
  const std::string path = AssetPath(name);
  const char* why = nullptr;
  auto decoded = DecodeImageFile(path.c_str(), &why);
  if (!decoded) LogAssetNotLoaded(path, why);
  return decoded;
}

}  // namespace

int LoadImage(const char* path) {
  auto decoded = DecodeAsset(path);
  if (!decoded) return -1;
  return Register(MakeImage(decoded->width, decoded->height, std::move(decoded->pixels)));
}

int LoadImageSheet(const char* path, int count, int across, int down, int w, int h, int* handles) {
  if (handles == nullptr || count <= 0) return -1;
  for (int k = 0; k < count; ++k) handles[k] = -1;
  // In 64 bits: a layout may be any ints, and its products must not overflow on the way to a refusal.
  if (across <= 0 || down <= 0 || w <= 0 || h <= 0 || count > static_cast<long long>(across) * down) return -1;
  const auto left_of = [&](int k) { return static_cast<long long>(k % across) * w; };
  const auto top_of = [&](int k) { return static_cast<long long>(k / across) * h; };
  auto decoded = DecodeAsset(path);
  if (!decoded) return -1;
  // Every tile must start inside the image; tiles running past the right or bottom edge are trimmed.
  for (int k = 0; k < count; ++k) {
    if (left_of(k) >= decoded->width || top_of(k) >= decoded->height) {
      LogAssetNotLoaded(AssetPath(path), "too small for its tiles");
      return -1;
    }
  }
  for (int k = 0; k < count; ++k) {
    const int left = static_cast<int>(left_of(k));
    const int top = static_cast<int>(top_of(k));
    const int tile_w = std::min(w, decoded->width - left);
    const int tile_h = std::min(h, decoded->height - top);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(tile_w) * tile_h);
    for (int y = 0; y < tile_h; ++y)
      for (int x = 0; x < tile_w; ++x)
        pixels[static_cast<std::size_t>(y) * tile_w + x] =
            decoded->pixels[static_cast<std::size_t>(top + y) * decoded->width + left + x];
    handles[k] = Register(MakeImage(tile_w, tile_h, std::move(pixels)));
  }
  return 0;
}

void DrawImage(int x, int y, int handle, bool transparent) {
  const Image* image = Find(handle);
  if (image == nullptr) return;
  BlitImage(x, y, image->width, image->height, image->pixels.data(), image->spans.data(),
            image->rows_begin.data(), transparent);
}

bool ImageSize(int handle, int* width, int* height) {
  const Image* image = Find(handle);
  if (image == nullptr) return false;
  *width = image->width;
  *height = image->height;
  return true;
}

void ReleaseImages() { images.clear(); }

}  // namespace kit
