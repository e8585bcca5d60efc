// Conversions between the kit's byte strings and the wide strings of the W calls.
#include "windows/win_backend.h"

namespace kit::win {
namespace {

// Asks for the length first, then converts into a string of exactly that size; empty input or a
// failed sizing call gives an empty string.
std::wstring Widen(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return {};
  // The explicit byte count means the view needs no terminator, and none is counted in the length.
  const int length = MultiByteToWideChar(code_page, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(std::size_t(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), int(bytes.size()), wide.data(), length);
  return wide;
}

}  // namespace

std::wstring WideFromShiftJis(std::string_view sjis) { return Widen(932, sjis); }
std::wstring WideFromUtf8(std::string_view utf8) { return Widen(CP_UTF8, utf8); }

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  // For CP_UTF8 the last two arguments must be null, or the call fails.
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string bytes(std::size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace kit::win
