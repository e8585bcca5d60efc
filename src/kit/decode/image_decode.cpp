// Picks the decoder by the file's first bytes. TGA, the one format without a signature, comes last.
#include "decode/image_decode.h"

#include <cstring>

#include "decode/image_formats.h"
#include "file_bytes.h"

namespace kit {
namespace {

using Decoder = std::optional<DecodedImage> (*)(const unsigned char*, std::size_t);

bool StartsWith(const unsigned char* bytes, std::size_t size, const char* magic, std::size_t length) {
  return size >= length && std::memcmp(bytes, magic, length) == 0;
}

// The decoder for the bytes' signature; TGA when none matches, since TGA has none.
Decoder ChooseDecoder(const unsigned char* bytes, std::size_t size) {
  if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8)) return DecodePng;
  if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3)) return DecodeJpeg;
  if (StartsWith(bytes, size, "BM", 2)) return DecodeBmp;
  if (StartsWith(bytes, size, "DDS ", 4)) return DecodeDds;
  return DecodeTga;
}

// A decoder's result, accepted only with a size the kit can hold and as many pixels as it claims.
bool Sound(const std::optional<DecodedImage>& image) {
  return image && image->width > 0 && image->height > 0 && image->width <= kMaxImageSide &&
         image->height <= kMaxImageSide &&
         image->pixels.size() == static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
}

}  // namespace

std::optional<DecodedImage> DecodeImage(const unsigned char* bytes, std::size_t size) {
  if (bytes == nullptr || size == 0 || size > kMaxImageFileBytes) return std::nullopt;
  std::optional<DecodedImage> image = ChooseDecoder(bytes, size)(bytes, size);
  if (!Sound(image)) return std::nullopt;
  if (!image->has_alpha)  // No alpha channel: exact black is left out, everything else is opaque.
    for (auto& p : image->pixels) p = (p & 0x00FFFFFFu) == 0 ? 0u : (p | 0xFF000000u);
  return image;
}

std::optional<DecodedImage> DecodeImageFile(const char* path, const char** why) {
  ReadProblem problem = ReadProblem::None;
  const auto bytes = ReadFileBytes(path, kMaxImageFileBytes, &problem);
  if (!bytes) {
    if (why != nullptr) *why = Describe(problem);
    return std::nullopt;
  }
  std::optional<DecodedImage> image = DecodeImage(bytes->data(), bytes->size());
  if (!image && why != nullptr) *why = "not an image the kit can decode";
  return image;
}

}  // namespace kit
