// The image seam: the kit's one way from an image file to pixels.
// In: a file's path (UTF-8) or its bytes in memory. Out: a DecodedImage (0xAARRGGBB, rows from the top),
// or nothing, with why for the log. The decoder is chosen by the file's content, not its name: PNG
// (stb_image), JPEG (libjpeg-turbo), BMP, TGA and DDS (our own, image_*.cpp, through image_formats.h).
// Below it only the standard library, the decoding libraries and the kit's file reading (file_bytes.h);
// images, sheets and the canvas sit above it and take what it gives.
#pragma once

#include <cstddef>
#include <optional>

#include "decode/decoded_image.h"

namespace kit {

// Files larger than this are refused before they are read: no image the kit accepts needs more.
constexpr std::size_t kMaxImageFileBytes = 512u * 1024 * 1024;

// BMP, JPEG, PNG, TGA or DDS; nothing for an unknown, oversized or undecodable image. An image without
// alpha comes out with exact black transparent (alpha 0) and every other pixel opaque.
std::optional<DecodedImage> DecodeImage(const unsigned char* bytes, std::size_t size);
// The same for a file; nothing for a missing or unreadable one. On failure `why` (when given) says, for
// the log, what kept the file from becoming an image.
std::optional<DecodedImage> DecodeImageFile(const char* path, const char** why = nullptr);

}  // namespace kit
