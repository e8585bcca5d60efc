// Any bytes straight to the kit's own image decoders (BMP, TGA, DDS), without the file system in between:
// each gives nothing or a picture within the size limit whose pixel count matches its sides.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "decode/image_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const auto decode : {kit::DecodeBmp, kit::DecodeTga, kit::DecodeDds}) {
    const auto image = decode(data, size);
    if (!image) continue;
    const bool sides_ok = image->width > 0 && image->width <= kit::kMaxImageSide && image->height > 0 &&
                          image->height <= kit::kMaxImageSide;
    if (!sides_ok || image->pixels.size() != static_cast<std::size_t>(image->width) * image->height) std::abort();
  }
  return 0;
}
