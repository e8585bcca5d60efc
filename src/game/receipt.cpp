#include "receipt.h"

namespace game {

std::string ReceiptText(int) { return {}; }

void WriteReceipt(ReceiptBuffers&, int) {}

}  // namespace game
