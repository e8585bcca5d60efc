// JPEG through libjpeg-turbo: RGB output with the library's default (accurate) settings, so every platform
// that builds the same library gives the same pixels. The frame header may lie anywhere after the
// metadata segments; the size is checked once the library has read it, before any pixel is allocated.
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first.
#include <vector>

#include "decode/image_formats.h"

#include <jpeglib.h>

namespace kit {
namespace {

struct ErrorManager {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
};

[[noreturn]] void EscapeOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}
void NoMessages(j_common_ptr) {}

// Decodes into `out` (sized here). Nothing with a destructor may live in this frame: a library error
// returns through longjmp.
bool Decompress(const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& out, int* width,
                int* height, int* components) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = EscapeOnError;
  errors.manager.output_message = NoMessages;
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
      info.image_width > JDIMENSION(kMaxImageSide) || info.image_height > JDIMENSION(kMaxImageSide)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const bool cmyk = info.num_components == 4;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  info.quantize_colors = FALSE;
  jpeg_start_decompress(&info);
  *width = int(info.output_width);
  *height = int(info.output_height);
  *components = info.output_components;
  out.resize(std::size_t(*width) * std::size_t(*height) * std::size_t(*components));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.data() + std::size_t(info.output_scanline) * std::size_t(*width) * std::size_t(*components);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::optional<DecodedImage> DecodeJpeg(const unsigned char* bytes, std::size_t size) {
  if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
  std::vector<unsigned char> samples;
  int width = 0, height = 0, components = 0;
  if (!Decompress(bytes, size, samples, &width, &height, &components)) return std::nullopt;
  if (components != 3 && components != 4) return std::nullopt;
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(std::size_t(width) * std::size_t(height));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const unsigned char* p = &samples[i * std::size_t(components)];
    std::uint32_t r = p[0], g = p[1], b = p[2];
    if (components == 4) {  // Inverted CMYK, as Adobe writes it and the library hands it on.
      r = p[0] * std::uint32_t{p[3]} / 255;
      g = p[1] * std::uint32_t{p[3]} / 255;
      b = p[2] * std::uint32_t{p[3]} / 255;
    }
    image.pixels[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  return image;
}

}  // namespace kit
