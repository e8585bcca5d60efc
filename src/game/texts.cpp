/*
 * Builds the text table once, in a function-local static, and hands out a reference to it. The
 * strings never change afterwards, so pointers from c_str() stay valid while the game runs.
 */
#include "texts.h"

#include "kit.h"

namespace game {

const Texts& GameTexts() {
  static const Texts texts = [] {
    Texts t;
    t.caption = kit::ShiftJis("ネタポロン");
    t.please_click = kit::ShiftJis("Please Left-Click");
    t.time_left_format = kit::ShiftJis("Left:%d");
    t.bill_heading = kit::ShiftJis("お会計");
    // Filled with price, plate count and their product, in that order.
    t.bill_plates_format = kit::ShiftJis("%d円皿*%d %d円");
    t.bill_tax_format = kit::ShiftJis("税 %d円");
    t.bill_total_format = kit::ShiftJis("計 %d円");
    t.bill_again = kit::ShiftJis("左クリック:再入店");
    t.bill_receipt = kit::ShiftJis("右クリック:レシートの発行");
    t.error_text = kit::ShiftJis("エラーが発生しました");
    t.error_caption = kit::ShiftJis("エラー");
    t.save_title = kit::ShiftJis("ファイルを保存");
    t.save_filter = kit::ShiftJis("領収書(*.txt)");
    return t;
  }();
  return texts;
}

}  // namespace game
