// Build-time converter: Unifont's .hex glyphs + glibc's CP932 tables -> the kit's font table (font.h).
// Usage: fontgen <unifont_jp.hex> <out.cpp>
// iconv is used here only, so the game itself needs neither iconv nor a font file at run time.
#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../src/kit/sjis.h"

namespace {

using Rows16 = std::array<std::uint16_t, 16>;

struct HexGlyph {
  int width = 0;  // 8 or 16
  Rows16 rows{};  // 8-wide glyphs use the low 8 bits of each row
};

bool ReadHex(const char* path, std::map<std::uint32_t, HexGlyph>& glyphs) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const auto colon = line.find(':');
    const std::string bits = colon == std::string::npos ? std::string() : line.substr(colon + 1);
    if (colon == std::string::npos || (bits.size() != 32 && bits.size() != 64) ||
        bits.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
      std::fprintf(stderr, "fontgen: %s:%d: not a glyph line\n", path, line_number);
      return false;
    }
    HexGlyph glyph;
    glyph.width = bits.size() == 32 ? 8 : 16;
    const std::size_t digits_per_row = glyph.width / 4;
    for (int row = 0; row < 16; ++row) {
      glyph.rows[row] = static_cast<std::uint16_t>(std::stoul(bits.substr(row * digits_per_row, digits_per_row), nullptr, 16));
    }
    glyphs[static_cast<std::uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] = glyph;
  }
  return true;
}

// One conversion through iconv; nullopt when iconv rejects or leaves part of the input.
std::optional<std::string> Convert(iconv_t cd, const std::string& input) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in = input;
  char out_buffer[16];
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out_buffer;
  std::size_t out_left = sizeof out_buffer;
  if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) {
    return std::nullopt;
  }
  return std::string(out_buffer, out_at);
}

// The single code point a UTF-8 string holds, or nullopt.
std::optional<std::uint32_t> SingleCodePoint(const std::string& utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.size() == 1 && s[0] < 0x80) return s[0];
  if (utf8.size() == 2 && (s[0] & 0xE0) == 0xC0) return (s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu);
  if (utf8.size() == 3 && (s[0] & 0xF0) == 0xE0) return (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
  return std::nullopt;
}

std::string EncodeUtf8(std::uint32_t cp) {
  std::string out;
  kit::sjis::AppendUtf8(out, cp);
  return out;
}

// Single-byte codes that have a printed form: ASCII (CP932 keeps backslash and tilde) and half-width kana.
bool IsPrintableSingleByte(int byte) { return (byte >= 0x20 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xDF); }

bool IsPrivateUse(std::uint32_t cp) { return cp >= 0xE000 && cp <= 0xF8FF; }

// `per_line` values to a line; with `braced`, each line is one braced row of a two-dimensional array.
template <typename T>
void WriteArray(std::ostream& out, const std::vector<T>& values, int hex_digits, std::size_t per_line, bool braced = false) {
  char item[24];
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::snprintf(item, sizeof item, "0x%0*llX,", hex_digits, static_cast<unsigned long long>(values[i]));
    out << (i % per_line == 0 ? (braced ? "\n    {" : "\n    ") : " ") << item;
    if (braced && (i % per_line == per_line - 1 || i + 1 == values.size())) out << "},";
  }
  out << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontgen <unifont_jp.hex> <out.cpp>\n");
    return 2;
  }
  std::map<std::uint32_t, HexGlyph> hex;
  if (!ReadHex(argv[1], hex)) {
    std::fprintf(stderr, "fontgen: cannot read %s\n", argv[1]);
    return 1;
  }
  const iconv_t to_unicode = iconv_open("UTF-8", "CP932");
  const iconv_t to_cp932 = iconv_open("CP932", "UTF-8");
  if (to_unicode == reinterpret_cast<iconv_t>(-1) || to_cp932 == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "fontgen: iconv has no CP932\n");
    return 1;
  }

  // Single-byte codes.
  std::vector<std::uint16_t> single_code_points(256, 0);
  std::vector<std::uint8_t> single_glyphs(256 * 16, 0);
  for (int byte = 0; byte < 256; ++byte) {
    const auto utf8 = Convert(to_unicode, std::string(1, static_cast<char>(byte)));
    const auto cp = utf8 ? SingleCodePoint(*utf8) : std::nullopt;
    if (!cp) continue;
    single_code_points[byte] = static_cast<std::uint16_t>(*cp);
    const auto glyph = hex.find(*cp);
    if (!IsPrintableSingleByte(byte) || glyph == hex.end()) continue;
    if (glyph->second.width != 8) {
      std::fprintf(stderr, "fontgen: U+%04X for byte 0x%02X is not 8 pixels wide\n", *cp, byte);
      return 1;
    }
    for (int row = 0; row < 16; ++row) single_glyphs[byte * 16 + row] = static_cast<std::uint8_t>(glyph->second.rows[row]);
  }

  // Two-byte codes: one dense cell each; identical glyphs share one entry, entry 0 is blank.
  std::vector<std::uint16_t> cell_code_points(kit::sjis::kCellCount, 0);
  std::vector<std::uint16_t> cell_glyphs(kit::sjis::kCellCount, 0);
  std::vector<Rows16> glyph_pool{Rows16{}};
  std::map<Rows16, std::uint16_t> pool_index{{Rows16{}, 0}};
  for (int cell = 0; cell < kit::sjis::kCellCount; ++cell) {
    const unsigned code = kit::sjis::CellCode(cell);
    const auto utf8 = Convert(to_unicode, std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
    const auto cp = utf8 ? SingleCodePoint(*utf8) : std::nullopt;
    if (!cp) continue;
    cell_code_points[cell] = static_cast<std::uint16_t>(*cp);
    const auto found = hex.find(*cp);
    if (found == hex.end() || IsPrivateUse(*cp)) continue;
    Rows16 rows = found->second.rows;
    if (found->second.width == 8) {
      for (auto& row : rows) row = static_cast<std::uint16_t>(row << 4);  // centred in the 16-px cell
    }
    const auto [entry, added] = pool_index.try_emplace(rows, static_cast<std::uint16_t>(glyph_pool.size()));
    if (added) glyph_pool.push_back(rows);
    cell_glyphs[cell] = entry->second;
  }

  // UTF-8 -> CP932 exactly as iconv chooses, one-way mappings included, for every BMP code point.
  std::vector<std::uint32_t> to_cp932_pairs;
  for (std::uint32_t cp = 1; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const auto bytes = Convert(to_cp932, EncodeUtf8(cp));
    if (!bytes || bytes->empty() || bytes->size() > 2) continue;
    unsigned code = 0;
    for (const char c : *bytes) code = code << 8 | static_cast<unsigned char>(c);
    to_cp932_pairs.push_back(cp << 16 | code);
  }
  iconv_close(to_unicode);
  iconv_close(to_cp932);

  std::ostringstream out;
  out << "// Generated by tools/fontgen from Unifont (GPL-2+ with the font embedding exception) and glibc's\n"
         "// CP932 tables. Do not edit.\n"
         "#include \"font.h\"\n\nnamespace kit::font {\n\n";
  out << "const std::uint8_t kSingleByteGlyphs[256][kHeight] = {";
  WriteArray(out, single_glyphs, 2, 16, true);  // One glyph a row.
  out << "};\n\nconst std::uint16_t kSingleByteCodePoints[256] = {";
  WriteArray(out, single_code_points, 4, 12);
  out << "};\n\nconst std::uint16_t kCellCodePoints[sjis::kCellCount] = {";
  WriteArray(out, cell_code_points, 4, 12);
  out << "};\n\nconst std::uint16_t kCellGlyphs[sjis::kCellCount] = {";
  WriteArray(out, cell_glyphs, 4, 12);
  out << "};\n\nconst std::uint16_t kDoubleByteGlyphs[][kHeight] = {";
  for (const auto& rows : glyph_pool) {
    char row_text[8];
    out << "\n    {";
    for (const auto row : rows) {
      std::snprintf(row_text, sizeof row_text, "0x%04X,", row);
      out << row_text;
    }
    out << "},";
  }
  out << "\n};\nconst std::size_t kDoubleByteGlyphCount = " << glyph_pool.size() << ";\n\n";
  out << "const std::uint32_t kUnicodeToCp932[] = {";
  WriteArray(out, to_cp932_pairs, 8, 8);
  out << "};\nconst std::size_t kUnicodeToCp932Count = " << to_cp932_pairs.size() << ";\n\n}  // namespace kit::font\n";

  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
