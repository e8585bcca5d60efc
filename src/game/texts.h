// The game's texts, written here in UTF-8 and handed to the kit as Shift-JIS bytes.
#pragma once

#include <string>

namespace game {

struct Texts {
  std::string caption;
  std::string please_click;
  std::string time_left_format;
  std::string bill_heading;
  std::string bill_plates_format;
  std::string bill_tax_format;
  std::string bill_total_format;
  std::string bill_again;
  std::string bill_receipt;
  std::string error_text;
  std::string error_caption;
  std::string save_title;
  std::string save_filter;
};

// Converted once, on first use.
const Texts& GameTexts();

}  // namespace game
