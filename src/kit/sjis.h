// Shift-JIS (CP932) walking: where each character starts, how many bytes it takes and how wide it is.
// Standalone (no kit headers) so the build-time font converter shares the very same cell numbering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kit::sjis {

constexpr int kSingleWidth = 8;   // Every single-byte code, control bytes included (drawn as a blank cell).
constexpr int kDoubleWidth = 16;  // Every two-byte character, known or not.

// Lead bytes 0x81-0x9F and 0xE0-0xFC start a two-byte character; every other byte stands alone.
constexpr bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Trail bytes CP932 assigns characters to: 0x40-0x7E and 0x80-0xFC.
constexpr bool IsTrailByte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// Every valid lead x trail pair has one cell in the font's dense tables: 60 leads x 188 trails.
constexpr int kLeadCount = 60;
constexpr int kTrailCount = 188;
constexpr int kCellCount = kLeadCount * kTrailCount;

// The pair's cell, or -1 when the pair is not a CP932 code (it then draws as a blank cell).
constexpr int CellIndex(unsigned char lead, unsigned char trail) {
  if (!IsLeadByte(lead) || !IsTrailByte(trail)) return -1;
  const int lead_index = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  const int trail_index = trail < 0x7F ? trail - 0x40 : trail - 0x41;
  return lead_index * kTrailCount + trail_index;
}

// The pair of bytes behind a cell; the inverse of CellIndex.
constexpr unsigned CellCode(int cell) {
  const int lead_index = cell / kTrailCount;
  const int trail_index = cell % kTrailCount;
  const unsigned lead = lead_index < 31 ? 0x81 + lead_index : 0xE0 + lead_index - 31;
  const unsigned trail = trail_index < 63 ? 0x40 + trail_index : 0x41 + trail_index;
  return lead << 8 | trail;
}

// Bytes taken by the character at text[0], given `remaining` bytes (>= 1) from there on.
// A lead byte whose trail lies past the end stands alone, so no walk ever reads beyond `remaining`.
constexpr int CharacterLength(const char* text, std::size_t remaining) {
  return IsLeadByte(static_cast<unsigned char>(text[0])) && remaining >= 2 ? 2 : 1;
}

constexpr int CharacterWidth(int length) { return length == 2 ? kDoubleWidth : kSingleWidth; }

// Pixel width of text[0..bytes).
constexpr int MeasureWidth(const char* text, std::size_t bytes) {
  int width = 0;
  for (std::size_t at = 0; at < bytes;) {
    const int length = CharacterLength(text + at, bytes - at);
    width += CharacterWidth(length);
    at += length;
  }
  return width;
}

// The longest prefix of text[0..bytes) that ends on a character boundary, for cutting text safely.
constexpr std::size_t WholeCharacterPrefix(const char* text, std::size_t bytes) {
  std::size_t at = 0;
  while (at < bytes) {
    if (IsLeadByte(static_cast<unsigned char>(text[at])) && bytes - at < 2) break;
    at += CharacterLength(text + at, bytes - at);
  }
  return at;
}

// Appends one code point of the Basic Multilingual Plane (all CP932 maps to) as UTF-8.
inline void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace kit::sjis
