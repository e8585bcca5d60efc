// The default font and the CP932 code tables, generated at build time from Unifont by tools/fontgen.
// Rows are top to bottom; the most significant bit of a row is the leftmost pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sjis.h"

namespace kit::font {

constexpr int kHeight = 16;

// 8 x 16 glyph of every single-byte code (blank for control bytes and unassigned codes).
extern const std::uint8_t kSingleByteGlyphs[256][kHeight];

// Code point of every single-byte code, 0 where CP932 assigns none (byte 0 itself is U+0000).
extern const std::uint16_t kSingleByteCodePoints[256];

// Per sjis::CellIndex: the Unicode code point of the two-byte code (0: unassigned) and the index of its
// 16 x 16 glyph in kDoubleByteGlyphs (0: the blank glyph). Identical glyphs are stored once.
extern const std::uint16_t kCellCodePoints[sjis::kCellCount];
extern const std::uint16_t kCellGlyphs[sjis::kCellCount];
extern const std::uint16_t kDoubleByteGlyphs[][kHeight];
extern const std::size_t kDoubleByteGlyphCount;

// UTF-8 -> CP932: code point << 16 | CP932 code (one or two bytes), sorted by code point, one entry per
// code point that has a CP932 form, the preferred code where several share it.
extern const std::uint32_t kUnicodeToCp932[];
extern const std::size_t kUnicodeToCp932Count;

}  // namespace kit::font
