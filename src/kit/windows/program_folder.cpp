// The folder holding the running program, where the unpacked zip keeps img/ and sound/ beside the .exe.
#include <string>

#include "windows/win_backend.h"

namespace kit::win {

std::string ProgramFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);  // Cut short: try again with room to spare.
  }
  const std::size_t separator = buffer.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return {};
  return Utf8FromWide(std::wstring_view(buffer).substr(0, separator));
}

}  // namespace kit::win
