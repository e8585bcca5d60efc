// The receipt for any plate count: nine lines, each ending CR LF, walkable as Shift-JIS, whatever the count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "receipt.h"
#include "sjis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = bits << 8 | data[i];
  const std::string text = game::ReceiptText(static_cast<int>(bits));

  int lines = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (kit::sjis::CharacterLength(&text[at], text.size() - at) == 2) {
      at += 2;  // Whole characters: a byte inside a two-byte character is never a line end.
      continue;
    }
    if (text[at] == '\n') {
      if (at == 0 || text[at - 1] != '\r') std::abort();  // Bare LF.
      ++lines;
    }
    ++at;
  }
  if (lines != 9 || text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) std::abort();
  return 0;
}
