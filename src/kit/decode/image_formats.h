// The image decoders behind DecodeImage, one per format, each working on the whole file in memory.
// Each gives nothing when the bytes are not its format, are broken, or claim a side over kMaxImageSide
// (checked before anything is allocated). Pixels come out as 0xAARRGGBB, row by row from the top;
// has_alpha is false when the file carries no alpha (DecodeImage then makes exact black transparent).
#pragma once

#include <cstddef>
#include <optional>

#include "decode/decoded_image.h"

namespace kit {

std::optional<DecodedImage> DecodePng(const unsigned char* bytes, std::size_t size);
std::optional<DecodedImage> DecodeJpeg(const unsigned char* bytes, std::size_t size);
std::optional<DecodedImage> DecodeBmp(const unsigned char* bytes, std::size_t size);
std::optional<DecodedImage> DecodeDds(const unsigned char* bytes, std::size_t size);
// TGA has no magic number: DecodeImage tries it only after every other format declined the bytes.
std::optional<DecodedImage> DecodeTga(const unsigned char* bytes, std::size_t size);

}  // namespace kit
