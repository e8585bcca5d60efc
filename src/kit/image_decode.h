// Turns an image file into 32-bit pixels; the decoder is chosen by the file's first bytes, not its name.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kit {

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row by row.
  bool has_alpha = false;             // False: the file had no alpha channel nor colour key.
};

// Images larger than this on either side are refused before decoding: a tiny file can claim any size.
constexpr int kMaxImageSide = 8192;

// PNG, BMP or JPEG; nothing for a missing, unknown, oversized or undecodable file.
std::optional<DecodedImage> DecodeImageFile(const char* path);

}  // namespace kit
