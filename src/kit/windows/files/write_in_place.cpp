// Writing a whole file in place (Windows), for targets that are not a disk file of their own in a folder
// we may create files in. A failed write must not leave something that looks like a complete file: a
// file this call created is removed, a file it truncated is left empty. Anything that is not a disk
// file (a device, a pipe) is never truncated or removed.
#include "windows/files/file_writing.h"

namespace kit::win {

DWORD WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : DWORD(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return 0;
}

DWORD WriteInPlace(const std::wstring& path, std::string_view bytes) {
  // Creating exclusively first tells for certain whether the file is ours to remove on failure. No
  // sharing while writing: a file another program holds open is refused, not written around.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  const bool created = file != INVALID_HANDLE_VALUE;
  if (!created && error == ERROR_FILE_EXISTS) {
    file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  }
  if (file == INVALID_HANDLE_VALUE) return error;

  const bool disk_file = GetFileType(file) == FILE_TYPE_DISK;
  error = WriteAll(file, bytes);
  if (error == 0 && disk_file && !FlushFileBuffers(file)) error = GetLastError();
  if (error != 0 && disk_file) {
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
  }
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  if (error != 0 && disk_file && created) DeleteFileW(path.c_str());
  return error;
}

}  // namespace kit::win
