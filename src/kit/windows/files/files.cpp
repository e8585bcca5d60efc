// The wide file API on Windows, so a path in any language works: opening a file for reading (the shared kit reads
// assets through it) and writing a whole file at once (linked by the game and the headless tools). A failed
// write must not leave something that looks like a complete file: a file this call created is removed,
// a file it truncated is left empty. Anything that is not a disk file (a device, a pipe) is never
// truncated or removed.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "file_bytes.h"
#include "kit.h"
#include "save_path.h"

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

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : DWORD(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace
}  // namespace kit::win

namespace kit {

std::FILE* OpenWideForReading(const wchar_t* path) { return _wfopen(path, L"rb"); }

bool WriteWholeFile(const char* path, std::string_view bytes) {
  using namespace win;
  if (path == nullptr || *path == '\0') return false;
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return false;
  // Creating exclusively first tells for certain whether the file is ours to remove on failure. No
  // sharing while writing: a file another program holds open is refused, not written around.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool created = file != INVALID_HANDLE_VALUE;
  if (!created && GetLastError() == ERROR_FILE_EXISTS)
    file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;

  const bool disk_file = GetFileType(file) == FILE_TYPE_DISK;
  const bool written = WriteAll(file, bytes) && (!disk_file || FlushFileBuffers(file));
  if (!written && disk_file) {
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
  }
  const bool closed = CloseHandle(file) != 0;
  if (!written && disk_file && created) DeleteFileW(wide.c_str());
  return written && closed;
}

// Windows takes both; the dialogs give backslashes.
std::string_view PathSeparators() { return "\\/"; }

}  // namespace kit
