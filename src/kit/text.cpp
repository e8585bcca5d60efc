// Text in the default font (Unifont through font.h) and the conversions between UTF-8 and Shift-JIS.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "canvas.h"
#include "font.h"
#include "kit.h"
#include "sjis.h"

namespace kit {
namespace {

// A line of text is first rasterised into a coverage map covering the canvas plus a one-pixel rim, so
// every canvas pixel is plotted at most once (blending stays exact where an emboldened column meets the
// next character) and an outline can see glyph pixels that lie just off the canvas.
constexpr int kRim = 1;
constexpr int kCoverageWidth = kScreenWidth + 2 * kRim;
constexpr int kCoverageHeight = font::kHeight + 2 * kRim;

class Coverage {
 public:
  // Canvas columns [left, right) are in use; rows are relative to the text's top.
  Coverage(int left, int right) : left_(std::max(left, -kRim)), right_(std::min(right, kScreenWidth + kRim)) {
    for (int row = 0; row < kCoverageHeight; ++row) std::fill_n(&cells_[row * kCoverageWidth], kCoverageWidth, false);
  }
  int Left() const { return left_; }
  int Right() const { return right_; }
  void Set(int x, int row) {
    if (x >= left_ && x < right_) cells_[(row + kRim) * kCoverageWidth + x + kRim] = true;
  }
  bool Get(int x, int row) const {
    if (x < -kRim || x >= kScreenWidth + kRim || row < -kRim || row >= font::kHeight + kRim) return false;
    return cells_[(row + kRim) * kCoverageWidth + x + kRim];
  }

 private:
  int left_, right_;
  std::array<bool, kCoverageWidth * kCoverageHeight> cells_;
};

// Glyph row with the leftmost pixel in bit 31, emboldened for weight 600: every set pixel also sets the
// pixel to its right, so a cell of w pixels can reach w + 1 columns.
std::uint32_t EmboldenedRow(const char* character, int length, int row) {
  std::uint32_t bits;
  if (length == 1) {
    bits = static_cast<std::uint32_t>(font::kSingleByteGlyphs[static_cast<unsigned char>(character[0])][row]) << 24;
  } else {
    const int cell = sjis::CellIndex(static_cast<unsigned char>(character[0]), static_cast<unsigned char>(character[1]));
    const int glyph = cell < 0 ? 0 : font::kCellGlyphs[cell];
    bits = static_cast<std::uint32_t>(font::kDoubleByteGlyphs[glyph][row]) << 16;
  }
  return bits | bits >> 1;
}

// Decodes one UTF-8 sequence at text[at] and moves past it; returns the code point, or -1 for a
// malformed sequence (its lead and the continuation bytes read so far then count as one character).
long DecodeUtf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  int extra;
  std::uint32_t cp;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07;
  } else {
    ++at;
    return -1;
  }
  for (int i = 1; i <= extra; ++i) {
    if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
      at += i;  // a cut-short sequence is one bad character
      return -1;
    }
    cp = cp << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++at;
    return -1;
  }
  at += extra + 1;
  return cp;
}

}  // namespace

void DrawText(int x, int y, const char* sjis, Colour colour, Colour outline) {
  if (sjis == nullptr || x - kRim >= kScreenWidth || y + font::kHeight + kRim <= 0 || y - kRim >= kScreenHeight) return;
  const std::size_t bytes = std::strlen(sjis);
  Coverage coverage(x - kRim, x + sjis::MeasureWidth(sjis, bytes) + 2 * kRim);

  int pen = x;
  for (std::size_t at = 0; at < bytes && pen < coverage.Right();) {
    const int length = sjis::CharacterLength(sjis + at, bytes - at);
    const int width = sjis::CharacterWidth(length);
    if (pen + width + 1 > coverage.Left()) {
      for (int row = 0; row < font::kHeight; ++row) {
        std::uint32_t bits = EmboldenedRow(sjis + at, length, row);
        for (int column = 0; bits != 0; ++column, bits <<= 1) {
          if (bits & 0x80000000u) coverage.Set(pen + column, row);
        }
      }
    }
    pen += width;
    at += length;
  }

  const int left = std::max(coverage.Left(), 0);
  const int right = std::min(coverage.Right(), kScreenWidth);
  for (int row = -kRim; row < font::kHeight + kRim; ++row) {
    const int canvas_y = y + row;
    if (canvas_y < 0 || canvas_y >= kScreenHeight) continue;
    for (int canvas_x = left; canvas_x < right; ++canvas_x) {
      if (coverage.Get(canvas_x, row)) {
        PlotPixel(canvas_x, canvas_y, colour);
      } else if (outline != 0) {
        bool touches = false;
        for (int dy = -1; dy <= 1 && !touches; ++dy) {
          for (int dx = -1; dx <= 1 && !touches; ++dx) touches = coverage.Get(canvas_x + dx, row + dy);
        }
        if (touches) PlotPixel(canvas_x, canvas_y, outline);
      }
    }
  }
}

void DrawFormattedText(int x, int y, Colour colour, const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) >= sizeof buffer) {
    // Cut output: drop a lead byte whose trail did not fit.
    buffer[sjis::WholeCharacterPrefix(buffer, sizeof buffer - 1)] = '\0';
  }
  DrawText(x, y, buffer, colour);
}

int MeasureTextWidth(const char* sjis, int bytes) {
  if (sjis == nullptr || bytes <= 0) return 0;
  return sjis::MeasureWidth(sjis, static_cast<std::size_t>(bytes));
}

std::string ShiftJis(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const long cp = DecodeUtf8(utf8, at);
    if (cp >= 0 && cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    const std::uint32_t* const begin = font::kUnicodeToCp932;
    const std::uint32_t* const end = begin + font::kUnicodeToCp932Count;
    const std::uint32_t key = static_cast<std::uint32_t>(cp) << 16;
    const std::uint32_t* found = cp > 0 && cp <= 0xFFFF ? std::lower_bound(begin, end, key) : end;
    if (found == end || (*found >> 16) != static_cast<std::uint32_t>(cp)) {
      out += '?';
      continue;
    }
    const std::uint32_t code = *found & 0xFFFF;
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  }
  return out;
}

std::string Utf8(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  for (std::size_t at = 0; at < sjis.size();) {
    const int length = sjis::CharacterLength(sjis.data() + at, sjis.size() - at);
    const auto first = static_cast<unsigned char>(sjis[at]);
    std::uint32_t cp = 0;
    if (length == 1) {
      cp = font::kSingleByteCodePoints[first];
      if (first == 0) out += '\0';
    } else {
      const int cell = sjis::CellIndex(first, static_cast<unsigned char>(sjis[at + 1]));
      if (cell >= 0) cp = font::kCellCodePoints[cell];
    }
    if (cp != 0) {
      sjis::AppendUtf8(out, cp);
    } else if (first != 0 || length == 2) {
      out += '?';
    }
    at += length;
  }
  return out;
}

}  // namespace kit
