// The receipt: its bytes, and saving it from the bill through the save dialog and the error box.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixture.h"
#include "game_main.h"
#include "kit.h"
#include "receipt.h"
#include "save_from_bill.h"
#include "save_path.h"
#include "visit.h"

namespace {

namespace fs = std::filesystem;
using kit::DialogResult;

// Shift-JIS (CP932) pieces of the receipt, written out byte by byte.
const std::string kEn = "\x89\x7e";              // 円
const std::string kEnSara = "\x89\x7e\x8e\x4d";  // 円皿
const std::string kZei = "\x90\xc5";             // 税
const std::string kKei = "\x8c\x76";             // 計

// A file name longer than the dialog's 260-byte buffers.
const std::string kLongName = std::string(300, 'x') + ".txt";

std::string Spaces(int n) { return std::string(n, ' '); }

// The receipt for the given figures, as the customer should get it.
std::string ExpectedReceipt(const std::string& plates, const std::string& subtotal, const std::string& tax,
                            const std::string& total) {
  const std::string rule = std::string(36, '/');
  const std::string lines[] = {
      rule,
      Spaces(8) + "\x83\x54\x81\x5b\x83\x82\x83\x93\x8e\xf5\x8e\x69" + Spaces(16),  // サーモン寿司
      rule,
      Spaces(36),
      "100" + kEnSara + "*" + plates + " " + subtotal + kEn + Spaces(22),
      kZei + " " + tax + kEn + Spaces(29),
      kKei + " " + total + kEn + Spaces(29),
      Spaces(36),
      // またのご来店をお待ちしております。
      "\x82\xdc\x82\xbd\x82\xcc\x82\xb2\x97\x88\x93\x58\x82\xf0\x82\xa8\x91\xd2\x82\xbf\x82\xb5\x82\xc4\x82\xa8"
      "\x82\xe8\x82\xdc\x82\xb7\x81\x42" + Spaces(2),
  };
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


TEST(ReceiptTextTest, NineLinesOfShiftJis) {
  struct Case { int plates; std::string expected; };
  const Case cases[] = {
      {0, ExpectedReceipt("0", "0", "0", "0")},
      {12, ExpectedReceipt("12", "1200", "60", "1260")},
      {37, ExpectedReceipt("37", "3700", "185", "3885")},
      // Beyond what an int holds once multiplied: the figures are still exact.
      {1000000, ExpectedReceipt("1000000", "100000000", "5000000", "105000000")},
      {2147483647, ExpectedReceipt("2147483647", "214748364700", "10737418235", "225485782935")},
  };
  for (const auto& c : cases) EXPECT_EQ(game::ReceiptText(c.plates), c.expected) << c.plates << " plates";
}

TEST(SavePathTest, DefaultExtension) {
  struct Case { const char* chosen; const char* extension; const char* expected; };
  const Case cases[] = {
      {"/tmp/bill", "txt", "/tmp/bill.txt"},
      {"/tmp/bill.txt", "txt", "/tmp/bill.txt"},
      {"/tmp/bill.log", "txt", "/tmp/bill.log"},      // Any extension is the player's choice.
      {"/tmp/my.bill/receipt", "txt", "/tmp/my.bill/receipt.txt"},  // Only the name part counts.
      {"/tmp/.hidden", "txt", "/tmp/.hidden.txt"},    // A leading dot starts no extension.
      {"/tmp/bill.", "txt", "/tmp/bill.txt"},
      {"bill", "txt", "bill.txt"},
      {"/tmp/bill", "", "/tmp/bill"},
      {"/tmp/bill", nullptr, "/tmp/bill"},
      {"/tmp/", "txt", "/tmp/"},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::WithDefaultExtension(c.chosen, c.extension), c.expected) << c.chosen;
}

TEST(SavePathTest, ChosenPathMustFitBothBuffers) {
  struct Case { std::string chosen; std::size_t path_size, title_size; bool fits; };
  const Case cases[] = {
      {"/a/bill.txt", 12, 9, true},                     // Exactly fits: 11 + NUL, 8 + NUL.
      {"/a/bill.txt", 11, 9, false},                    // No room for the path's NUL.
      {"/a/bill.txt", 12, 8, false},                    // No room for the name's NUL.
      {"/" + kLongName, 260, 260, false},
      {"", 260, 260, false},
      {std::string("/a/b\0c.txt", 10), 260, 260, false},  // Would be cut at the NUL.
  };
  for (const auto& c : cases) {
    char path[400], title[400];
    std::strcpy(path, "/before.txt");
    std::strcpy(title, "before.txt");
    EXPECT_EQ(kit::FitChosenPath(c.chosen, path, c.path_size, title, c.title_size), c.fits) << c.chosen;
    if (c.fits) {
      EXPECT_EQ(std::string(path), c.chosen);
      EXPECT_EQ(std::string(title), std::string(kit::PathNamePart(c.chosen)));
    } else {  // Never a cut name: the buffers keep what they had.
      EXPECT_STREQ(path, "/before.txt");
      EXPECT_STREQ(title, "before.txt");
    }
  }
  const char unterminated[4] = {'/', 'a', 'b', 'c'};
  EXPECT_EQ(kit::OfferedPath(unterminated, sizeof unterminated), "");
  EXPECT_EQ(kit::OfferedPath("/a.txt\0junk", 12), "/a.txt");
}

TEST_F(SaveFromBillTest, ChosenPathGetsTheReceipt) {
  const fs::path target = dir / "bill.txt";
  RightClicks({{DialogResult::Chosen, target.string()}});
  ASSERT_EQ(Record().dialogs.size(), 1u);
  const auto& shown = Record().dialogs[0];
  EXPECT_EQ(shown.offered_path, "");
  EXPECT_EQ(shown.title, kit::ShiftJis("ファイルを保存"));
  EXPECT_EQ(shown.filter_name, kit::ShiftJis("領収書(*.txt)"));
  EXPECT_EQ(shown.filter_pattern, "*.txt");
  EXPECT_TRUE(Record().error_boxes.empty());
  EXPECT_EQ(ReadFile(target), ExpectedReceipt("12", "1200", "60", "1260"));
  EXPECT_EQ(std::string(game.receipt.path), target.string());
  EXPECT_EQ(std::string(game.receipt.title), "bill.txt");
}

TEST_F(SaveFromBillTest, NameWithoutExtensionGetsTxtAndIsOfferedNextTime) {
  RightClicks({{DialogResult::Chosen, (dir / "bill").string()}, {DialogResult::Cancelled, ""}});
  const fs::path saved = dir / "bill.txt";
  EXPECT_EQ(ReadFile(saved), ExpectedReceipt("12", "1200", "60", "1260"));
  EXPECT_FALSE(fs::exists(dir / "bill"));
  ASSERT_EQ(Record().dialogs.size(), 2u);
  EXPECT_EQ(Record().dialogs[1].offered_path, saved.string());
  EXPECT_EQ(std::string(game.receipt.title), "bill.txt");
  EXPECT_TRUE(Record().error_boxes.empty());
}

TEST_F(SaveFromBillTest, CancelSavesNothingAndSaysNothing) {
  RightClicks({{DialogResult::Cancelled, ""}}, 2);  // The second dialog runs out of answers: cancelled too.
  EXPECT_EQ(Record().dialogs.size(), 2u);
  EXPECT_TRUE(Record().error_boxes.empty());
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(game.state, game::Screen::Checkout);
}

TEST_F(SaveFromBillTest, AFailedChoiceKeepsTheLastGoodPathOnOffer) {
  const fs::path good = dir / "bill.txt";
  RightClicks({{DialogResult::Chosen, good.string()},
               {DialogResult::Chosen, (dir / kLongName).string()},
               {DialogResult::Failed, ""},
               {DialogResult::Cancelled, ""}});
  ASSERT_EQ(Record().dialogs.size(), 4u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(Record().dialogs[i].offered_path, good.string()) << "dialog " << i;
  EXPECT_EQ(Record().error_boxes.size(), 2u);
}

// The whole way through the real entry point and frame loop: a visit without plates, then two right
// clicks on the bill each open the dialog once; the first saves, the second offers that path again.
TEST_F(SaveFromBillTest, TwoRightClicksOnTheBillOfARealVisit) {
  constexpr int kFirstBillFrame = 2 + 3900 + 1;
  const fs::path target = dir / "visit";
  headless::Script script;
  script.frames = kFirstBillFrame + 20;
  script.mouse = fixture::ClickAt({{1, {kit::kLeftButton, 320, 240}},
                                   {kFirstBillFrame + 5, {kit::kRightButton, 10, 10}},
                                   {kFirstBillFrame + 6, {kit::kRightButton, 10, 10}},  // Held: no new click.
                                   {kFirstBillFrame + 10, {kit::kRightButton, 10, 10}}});
  script.dialogs = {{DialogResult::Chosen, target.string()}, {DialogResult::Cancelled, ""}};
  headless::Reset(std::move(script));
  ASSERT_EQ(RunGame(), 0);
  const auto& record = headless::GetRecord();
  ASSERT_EQ(record.dialogs.size(), 2u);
  EXPECT_EQ(record.dialogs[0].frame, kFirstBillFrame + 5);
  EXPECT_EQ(record.dialogs[1].frame, kFirstBillFrame + 10);
  EXPECT_EQ(record.dialogs[1].offered_path, target.string() + ".txt");
  EXPECT_TRUE(record.error_boxes.empty());
  EXPECT_EQ(ReadFile(target.string() + ".txt"), ExpectedReceipt("0", "0", "0", "0"));
  EXPECT_EQ(record.frames_presented, kFirstBillFrame + 20);  // The game ran on after each dialog.
}

}  // namespace
