#include "receipt.h"

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "kit.h"
#include "texts.h"

namespace game {
namespace {

constexpr std::int64_t kPlatePrice = 100;
constexpr std::int64_t kTaxPercent = 5;

// The nine lines as printed: each 36 bytes in Shift-JIS before its numbers are filled in (a full-width
// character counts two). The trailing spaces belong to the receipt; they are kept as written.
constexpr std::string_view kLines[] = {
    "////////////////////////////////////",
    "        サーモン寿司                ",
    "////////////////////////////////////",
    "                                    ",
    "%d円皿*%d %d円                      ",
    "税 %d円                             ",
    "計 %d円                             ",
    "                                    ",
    "またのご来店をお待ちしております。  ",
};

// Replaces each "%d" of a Shift-JIS line with the next number, unpadded. A '%' is never the second byte
// of a Shift-JIS character, so a plain byte search finds only real placeholders.
std::string Fill(std::string line, std::initializer_list<std::int64_t> numbers) {
  std::size_t from = 0;
  for (const std::int64_t number : numbers) {
    const std::size_t at = line.find("%d", from);
    if (at == std::string::npos) break;
    const std::string digits = std::to_string(number);
    line.replace(at, 2, digits);
    from = at + digits.size();
  }
  return line;
}

}  // namespace

std::string ReceiptText(int plates) {
  // 64-bit: a huge plate count must not overflow; the bill screen shows the same figures.
  const std::int64_t n = plates;
  const std::int64_t tax = n * kTaxPercent * kPlatePrice / 100;
  const std::int64_t total = kPlatePrice * n + tax;
  std::string text;
  for (std::size_t i = 0; i < std::size(kLines); ++i) {
    std::string line = kit::ShiftJis(kLines[i]);
    if (i == 4) line = Fill(std::move(line), {kPlatePrice, n, kPlatePrice * n});
    if (i == 5) line = Fill(std::move(line), {tax});
    if (i == 6) line = Fill(std::move(line), {total});
    text += line;
    text += "\r\n";
  }
  return text;
}

void WriteReceipt(ReceiptBuffers& buffers, int plates) {
  const Texts& texts = GameTexts();
  const kit::SaveDialogRequest request{texts.save_title.c_str(), texts.save_filter.c_str(), "*.txt", "txt"};
  // The buffers are never cleared: the dialog offers the path chosen last time.
  const kit::DialogResult result = kit::ShowSaveDialog(kit::MainWindow(), request, buffers.path, sizeof buffers.path,
                                                       buffers.title, sizeof buffers.title);
  if (result == kit::DialogResult::Cancelled) return;
  if (result == kit::DialogResult::Chosen && kit::WriteWholeFile(buffers.path, ReceiptText(plates))) return;
  kit::ShowErrorBox(kit::MainWindow(), texts.error_text.c_str(), texts.error_caption.c_str());
}

}  // namespace game
