// The default font, Shift-JIS walking and the UTF-8 <-> CP932 conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend_support.h"
#include "font.h"
#include "kit.h"
#include "sjis.h"

namespace {

constexpr kit::Colour kWhite = 0xFFFFFFFFu;
constexpr kit::Colour kBlack = 0xFF000000u;

std::uint32_t Pixel(int x, int y) { return kit::CanvasPixels()[y * kit::kScreenWidth + x]; }

std::vector<std::uint32_t> Snapshot() {
  const std::uint32_t* pixels = kit::CanvasPixels();
  return {pixels, pixels + kit::kScreenWidth * kit::kScreenHeight};
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::SetBlendMode(kit::BlendMode::None, 0);
    kit::ClearDrawTarget();
  }
  void TearDown() override { kit::SetBlendMode(kit::BlendMode::None, 0); }
};

// ---- Walking and width ---------------------------------------------------------------------------

struct WalkCase {
  const char* name;
  std::string bytes;
  std::vector<int> lengths;  // bytes taken by each character in turn
  int width;
};

TEST(ShiftJisWalk, SplitsCharactersAndMeasuresWidth) {
  const WalkCase cases[] = {
      {"ascii", "Abc", {1, 1, 1}, 24},
      {"hiragana and kanji", "\x82\xa8\x89\xef\x8c\x76", {2, 2, 2}, 48},
      {"half-width katakana", "\xb1\xb2\xdf", {1, 1, 1}, 24},
      {"mixed", "1\x89\x7e*", {1, 2, 1}, 32},
      {"lone lead at the end", "A\x82", {1, 1}, 16},
      {"lead from the upper block", "\xe0\x40\xfc", {2, 1}, 24},
      {"control bytes", std::string("\x01\t\x7f\0", 4), {1, 1, 1, 1}, 32},
      {"lead takes any next byte", "\x82 A", {2, 1}, 24},
  };
  for (const auto& c : cases) {
    std::vector<int> lengths;
    for (std::size_t at = 0; at < c.bytes.size();) {
      lengths.push_back(kit::sjis::CharacterLength(c.bytes.data() + at, c.bytes.size() - at));
      at += lengths.back();
    }
    EXPECT_EQ(lengths, c.lengths) << c.name;
    EXPECT_EQ(kit::MeasureTextWidth(c.bytes.data(), static_cast<int>(c.bytes.size())), c.width) << c.name;
  }
}

TEST(ShiftJisWalk, MeasuresOnlyTheGivenBytes) {
  const char* text = "\x82\xa8\x82\xa9X";
  const int widths[] = {0, 8, 16, 24, 32, 40};  // a lead whose trail lies beyond `bytes` counts as 8
  for (int bytes = 0; bytes <= 5; ++bytes) EXPECT_EQ(kit::MeasureTextWidth(text, bytes), widths[bytes]) << bytes;
  EXPECT_EQ(kit::MeasureTextWidth(text, -3), 0);
  EXPECT_EQ(kit::MeasureTextWidth(nullptr, 4), 0);
}

TEST(ShiftJisWalk, WholeCharacterPrefixNeverEndsOnALeadByte) {
  EXPECT_EQ(kit::sjis::WholeCharacterPrefix("\x82\xa8\x82", 3), 2u);
  EXPECT_EQ(kit::sjis::WholeCharacterPrefix("A\x82\xa8", 3), 3u);
  EXPECT_EQ(kit::sjis::WholeCharacterPrefix("\xa8\x82", 2), 1u);  // 0xA8 alone is half-width katakana
}

// ---- Conversions -------------------------------------------------------------------------------------

TEST(ShiftJisConversion, GivesCp932Bytes) {
  const struct {
    std::string utf8, cp932;
  } cases[] = {
      {"お会計", "\x82\xa8\x89\xef\x8c\x76"},
      {"100円皿*37 3700円", "100\x89\x7e\x8e\x4d*37 3700\x89\x7e"},
      {"左クリック:再入店", "\x8d\xb6\x83\x4e\x83\x8a\x83\x62\x83\x4e:\x8d\xc4\x93\xfc\x93\x58"},
      {"C:\\save~1", "C:\\save~1"},           // CP932 keeps backslash and tilde as they are
      {"ｱｲﾟ", "\xb1\xb2\xdf"},                // half-width katakana are single bytes
      {"①Ⅰⅰ", "\x87\x40\x87\x54\xfa\x40"},  // NEC row 13 and IBM extensions
      {"≒¬", "\x81\xe0\x81\xca"},             // standard codes win over their NEC/IBM duplicates
      {"〜¥", "\x81\x60\x5c"},                // iconv's one-way mappings
      {"😀한\xff", "???"},                    // no CP932 form, and malformed UTF-8
      {"A\xe3\x81", "A?"},                    // truncated sequence
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(kit::ShiftJis(c.utf8), c.cp932) << c.utf8;
}

TEST(ShiftJisConversion, Utf8ReadsShiftJis) {
  EXPECT_EQ(kit::Utf8("\x82\xa8\x89\xef\x8c\x76"), "お会計");
  EXPECT_EQ(kit::Utf8("\\~\xb1"), "\\~ｱ");
  EXPECT_EQ(kit::Utf8("\x87\x90\xed\x40"), "≒纊");  // duplicates read as their one character
  EXPECT_EQ(kit::Utf8("A\x82"), "A?");                  // lone lead at the end
  EXPECT_EQ(kit::Utf8("\x85\x40\x80"), "??");           // unassigned codes
}

TEST(ShiftJisConversion, EveryAssignedCodeRoundTrips) {
  int assigned = 0;
  for (int cell = 0; cell < kit::sjis::kCellCount; ++cell) {
    const unsigned code = kit::sjis::CellCode(cell);
    ASSERT_EQ(kit::sjis::CellIndex(code >> 8, code & 0xFF), cell);
    if (kit::font::kCellCodePoints[cell] == 0) continue;
    ++assigned;
    const std::string sjis{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    const std::string utf8 = kit::Utf8(sjis);
    ASSERT_NE(utf8, "?") << std::hex << code;
    // Duplicated characters come back as their preferred code, which reads as the same character.
    EXPECT_EQ(kit::Utf8(kit::ShiftJis(utf8)), utf8) << std::hex << code;
  }
  EXPECT_GT(assigned, 7000);
  for (int byte = 0x20; byte < 0xE0; ++byte) {
    if (byte == 0x7F || (byte >= 0x80 && byte <= 0xA0)) continue;
    const std::string sjis(1, static_cast<char>(byte));
    EXPECT_EQ(kit::ShiftJis(kit::Utf8(sjis)), sjis) << byte;
  }
}

// ---- Drawing -----------------------------------------------------------------------------------------

// Compares the canvas rectangle at (x, y) with rows of '#' (colour), 'o' (outline) and '.' (black).
void ExpectBitmap(int x, int y, const std::vector<std::string>& rows, kit::Colour colour, kit::Colour outline = 0) {
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    for (int column = 0; column < static_cast<int>(rows[row].size()); ++column) {
      EXPECT_EQ(Pixel(x + column, y + row), rows[row][column] == '#' ? colour : rows[row][column] == 'o' ? outline : kBlack)
          << "at column " << column << ", row " << row;
    }
  }
}

int CountLitPixels() {
  int lit = 0;
  for (const auto pixel : Snapshot()) lit += pixel != kBlack;
  return lit;
}

TEST_F(TextTest, DrawsEmboldenedUnifontGlyph) {
  kit::DrawText(0, 0, "A", kWhite);
  // Unifont's "A" (rows 18 24 24 42 42 7E 42 42 42 42) with every pixel doubled to the right.
  const std::vector<std::string> expected = {
      "..........", "..........", "..........", "..........", "...###....", "..##.##...", "..##.##...",
      ".##...##..", ".##...##..", ".#######..", ".##...##..", ".##...##..", ".##...##..", ".##...##..",
      "..........", "..........", "..........",
  };
  ExpectBitmap(0, 0, expected, kWhite);
  EXPECT_EQ(CountLitPixels(), 42);
}

TEST_F(TextTest, DrawsDoubleByteGlyphInItsSixteenPixelCell) {
  const kit::Colour green = kit::PackColour(0, 200, 0);
  kit::DrawText(100, 50, "\x88\xea", green);  // 一: Unifont row 7 is 7FFE
  ExpectBitmap(99, 56, {"..................", "..###############.", ".................."}, green);
  EXPECT_EQ(CountLitPixels(), 15);
}

TEST_F(TextTest, EachPixelIsPlottedOnceUnderAlphaBlending) {
  // 0x8151 has all 16 columns of its last row set: the first glyph's emboldened column lands on the
  // second glyph's first column, and a double plot would blend that pixel twice.
  kit::SetBlendMode(kit::BlendMode::Alpha, 128);
  kit::DrawText(0, 0, "\x81\x51\x81\x51", kWhite);
  for (int x = 0; x <= 32; ++x) EXPECT_EQ(Pixel(x, 15), 0xFF808080u) << x;
  EXPECT_EQ(Pixel(33, 15), kBlack);
}

TEST_F(TextTest, ControlBytesAndUnknownCodesAreBlankCells) {
  kit::DrawText(0, 0, "\x01\x7f\x85\x40\xa0\x82", kWhite);
  EXPECT_EQ(CountLitPixels(), 0);
  kit::DrawText(0, 0, "\x01" "A", kWhite);
  kit::DrawText(0, 20, " A", kWhite);  // the control byte advanced exactly as a space does
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 20; ++x) ASSERT_EQ(Pixel(x, y), Pixel(x, y + 20)) << x << "," << y;
  }
}

TEST_F(TextTest, ClipsAtEveryEdgeWithoutWrapping) {
  const char* text = "AW\x82\xa8\x89\xef";
  constexpr int kRefX = 100, kRefY = 100;
  kit::DrawText(kRefX, kRefY, text, kWhite, kit::PackColour(255, 0, 0));
  const auto reference = Snapshot();
  const struct {
    int x, y;
  } cases[] = {{-5, 0}, {636, 0}, {0, 470}, {-5, 470}, {636, -8}, {620, 470}, {-30, -15}, {700, 0}, {0, 490}};
  for (const auto& c : cases) {
    kit::ClearDrawTarget();
    kit::DrawText(c.x, c.y, text, kWhite, kit::PackColour(255, 0, 0));
    int mismatches = 0;
    for (int y = 0; y < kit::kScreenHeight; ++y) {
      for (int x = 0; x < kit::kScreenWidth; ++x) {
        const int ref_x = x - c.x + kRefX, ref_y = y - c.y + kRefY;
        const bool inside = ref_x >= 0 && ref_x < kit::kScreenWidth && ref_y >= 0 && ref_y < kit::kScreenHeight;
        mismatches += Pixel(x, y) != (inside ? reference[ref_y * kit::kScreenWidth + ref_x] : kBlack);
      }
    }
    EXPECT_EQ(mismatches, 0) << "text at " << c.x << "," << c.y;
  }
}

TEST_F(TextTest, OutlineSurroundsTheGlyph) {
  const kit::Colour red = kit::PackColour(255, 0, 0);
  kit::DrawText(10, 10, "-", kWhite, red);  // Unifont's "-" is row 9 = 3C
  ExpectBitmap(10, 17, {"..........", ".ooooooo..", ".o#####o..", ".ooooooo..", ".........."}, kWhite, red);
  EXPECT_EQ(CountLitPixels(), 5 + 16);
}

TEST_F(TextTest, FormattedTextIsCutAtACharacterBoundary) {
  // 2047 bytes fit the buffer: "A" + 1023 two-byte characters, or 1023 characters and a lead cut off.
  std::string long_text;
  for (int i = 0; i < 5000; ++i) long_text += "\x82\xa0";  // あ
  const struct {
    const char* prefix;
    int characters_kept;
  } cases[] = {{"", 1023}, {"A", 1023}, {"AB", 1022}};
  for (const auto& c : cases) {
    std::string expected = c.prefix;
    for (int i = 0; i < c.characters_kept; ++i) expected += "\x82\xa0";
    // Placed so the last characters kept end at the right edge, where one more or one fewer shows.
    const int x = kit::kScreenWidth - kit::MeasureTextWidth(expected.c_str(), static_cast<int>(expected.size()));
    kit::ClearDrawTarget();
    kit::DrawText(x, 0, expected.c_str(), kWhite);
    const auto wanted = Snapshot();
    kit::ClearDrawTarget();
    kit::DrawFormattedText(x, 0, kWhite, "%s%s", c.prefix, long_text.c_str());
    EXPECT_TRUE(Snapshot() == wanted) << "prefix \"" << c.prefix << "\"";
    kit::ClearDrawTarget();
    kit::DrawFormattedText(x - 16, 0, kWhite, "%s%s", c.prefix, long_text.c_str());
    EXPECT_FALSE(Snapshot() == wanted) << "prefix \"" << c.prefix << "\"";
  }
}

TEST_F(TextTest, FormattedTextFollowsPrintfRules) {
  kit::DrawFormattedText(0, 0, kWhite, "%d%s%%", 37, "\x89\x7e");
  const auto formatted = Snapshot();
  kit::ClearDrawTarget();
  kit::DrawText(0, 0, "37\x89\x7e%", kWhite);
  EXPECT_TRUE(Snapshot() == formatted);
}

}  // namespace
