// What every image decoder gives: 32-bit pixels and whether the file carried alpha, plus the largest side
// any of them accepts. Plain types only, so the decoders below the seam need nothing above them.
#pragma once

#include <cstdint>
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

}  // namespace kit
