// Any bytes as Shift-JIS text: drawn anywhere (also off the canvas, with an outline), measured over any
// length, passed through "%s" to DrawFormattedText (also past its 2048-byte buffer), and converted both
// ways. The format string itself is always the game's own: printf with a foreign format is undefined.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A heap copy of exactly `size` bytes: a measurement reading past its count is caught.
  const std::unique_ptr<char[]> raw(new char[size ? size : 1]);
  std::memcpy(raw.get(), data, size);
  const int width = kit::MeasureTextWidth(raw.get(), static_cast<int>(size));
  if (width < 0 || width > 16 * static_cast<int>(size)) std::abort();

  const std::string text(reinterpret_cast<const char*>(data), size);  // Drawing stops at the first NUL.
  const int x = size > 0 ? static_cast<int>(data[0]) * 3 - 200 : 0;
  const int y = size > 1 ? static_cast<int>(data[1]) * 2 - 20 : 0;
  const kit::Colour white = kit::PackColour(255, 255, 255);
  kit::DrawText(x, y, text.c_str(), white);
  kit::DrawText(-width + 3, 470, text.c_str(), white, kit::PackColour(1, 2, 3));
  kit::DrawFormattedText(x, y, white, "%s", text.c_str());
  kit::DrawFormattedText(0, 0, white, "%s%s%s", text.c_str(), text.c_str(), text.c_str());

  const std::string utf8 = kit::Utf8(text);
  const std::string back = kit::ShiftJis(utf8);
  kit::DrawText(0, 100, back.c_str(), white);
  return 0;
}
