// Turns an image file into 32-bit pixels; the decoder is chosen by the file's content, not its name.
#pragma once

#include <cstddef>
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
// Files larger than this are refused before they are read: no image the kit accepts needs more.
constexpr std::size_t kMaxImageFileBytes = 512u * 1024 * 1024;

// BMP, JPEG, PNG, TGA or DDS; nothing for an unknown, oversized or undecodable image. An image without
// alpha comes out with exact black transparent (alpha 0) and every other pixel opaque.
std::optional<DecodedImage> DecodeImage(const unsigned char* bytes, std::size_t size);
// The same for a file; nothing for a missing or unreadable one. On failure `why` (when given) says, for
// the log, what kept the file from becoming an image.
std::optional<DecodedImage> DecodeImageFile(const char* path, const char** why = nullptr);

}  // namespace kit
