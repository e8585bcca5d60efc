// Writing a whole file at once through the wide file API, so a path in any language works. A failed
// write must not leave something that looks like a complete file: a file this call created is removed,
// a file it truncated is left empty. Anything that is not a disk file (a device, a pipe) is never
// truncated or removed.
#include "win_backend.h"

namespace kit::win {
namespace {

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

bool WriteWholeFile(const char* path, std::string_view bytes) {
  using namespace win;
  if (path == nullptr || *path == '\0') return false;
  const std::wstring wide = WideFromUtf8(path);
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

}  // namespace kit
