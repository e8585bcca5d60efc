// The receipt a player can save from the bill: a nine-line Shift-JIS text file at a path they choose.
#pragma once

#include <string>

namespace game {

constexpr int kReceiptPathSize = 260;

// The save dialog's buffers, kept for the whole run so the next save offers the last path chosen.
struct ReceiptBuffers {
  char path[kReceiptPathSize] = {};
  char title[kReceiptPathSize] = {};
};

// The receipt's bytes for `plates` plates: Shift-JIS, every line ending CR LF.
std::string ReceiptText(int plates);

// Asks for a path and writes the receipt there; any failure shows the error box. Returns nothing.
void WriteReceipt(ReceiptBuffers& buffers, int plates);

}  // namespace game
