// Writing a whole file at once (Windows, the wide API, so a path in any language works; linked by the game
// and the headless tools). An existing receipt is replaced whole or not at all: a disk file of its own
// (one link, no reparse point) in a folder we may create files in is written beside itself and moved
// over. Anything else is written in place (write_in_place.cpp): a new file, a link, a device or pipe, a
// file with several links (the others must see the new contents), a folder that takes no new file. A
// failure is logged with the system's reason.
#include <iterator>
#include <string>

#include "backend_support.h"
#include "kit.h"
#include "windows/files/file_writing.h"

namespace kit::win {
namespace {

// The kit's paths are UTF-8; an invalid sequence is refused rather than guessed at.
std::wstring WidePath(const char* utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (length <= 1) return {};
  std::wstring wide(std::size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), length);
  wide.resize(std::size_t(length) - 1);
  return wide;
}

// The system's sentence for an error code, in UTF-8, without its line break.
std::string Describe(DWORD error) {
  wchar_t text[512] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                text, DWORD(std::size(text)), nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) --length;
  if (length == 0) return "error " + std::to_string(error);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(std::size_t(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, int(length), utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

// Whether `path` names a disk file of its own that we may write, and then its attributes. The probe opens
// it for writing without sharing (and without following a link), asking what a write in place would.
bool IsReplaceable(const std::wstring& path, DWORD* attributes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool replaceable = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                           info.nNumberOfLinks == 1;
  CloseHandle(file);
  *attributes = info.dwFileAttributes;
  return replaceable;
}

DWORD Write(const std::wstring& path, std::string_view bytes) {
  DWORD attributes = 0;
  if (IsReplaceable(path, &attributes)) {
    DWORD error = 0;
    switch (ReplaceWhole(path, attributes, bytes, &error)) {
      case Replacement::Done: return 0;
      case Replacement::Failed: return error;
      case Replacement::NotAllowedHere: break;
    }
  }
  return WriteInPlace(path, bytes);
}

}  // namespace
}  // namespace kit::win

namespace kit {

bool WriteWholeFile(const char* path, std::string_view bytes) {
  using namespace win;
  if (path == nullptr || *path == '\0') {
    LogFileNotWritten("", "no path");
    return false;
  }
  const std::wstring wide = WidePath(path);
  if (wide.empty()) {
    LogFileNotWritten(path, "not a valid UTF-8 path");
    return false;
  }
  const DWORD error = Write(wide, bytes);
  if (error != 0) LogFileNotWritten(path, Describe(error));
  return error == 0;
}

}  // namespace kit
