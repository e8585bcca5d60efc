// Replacing a disk file whole (Windows): the new contents are written and flushed under a temporary name
// in the same folder, then moved over the old file in one step (MoveFileExW), so at every moment the name
// holds either the old file or the new one, complete. A full disk, a quota or an I/O error leaves the
// old file untouched.
#include <string>

#include "windows/files/file_writing.h"

namespace kit::win {
namespace {

// Room for the old name in the temporary one: longer names are cut.
constexpr std::size_t kNameRoom = 200;

// The old file's attributes the new one takes over; read-only never comes to this (it cannot be written).
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A new file beside `path` that no one else has, or INVALID_HANDLE_VALUE with `error` set.
HANDLE CreateTemporary(const std::wstring& path, DWORD attributes, std::wstring* temporary, DWORD* error) {
  const std::size_t separator = path.find_last_of(L"\\/");
  const std::size_t name_at = separator == std::wstring::npos ? 0 : separator + 1;
  const std::wstring stem = path.substr(0, name_at) + path.substr(name_at, kNameRoom) + L"." +
                            std::to_wstring(GetCurrentProcessId()) + L"-";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    *temporary = stem + std::to_wstring(GetTickCount() + attempt) + L".tmp";
    HANDLE file = CreateFileW(temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    *error = GetLastError();
    if (*error != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

Replacement ReplaceWhole(const std::wstring& path, DWORD old_attributes, std::string_view bytes, DWORD* error) {
  const DWORD attributes = (old_attributes & kKeptAttributes) != 0 ? old_attributes & kKeptAttributes
                                                                   : FILE_ATTRIBUTE_NORMAL;
  std::wstring temporary;
  DWORD failure = 0;
  HANDLE file = CreateTemporary(path, attributes, &temporary, &failure);
  if (file == INVALID_HANDLE_VALUE) {
    // A folder that takes no new file (the file itself may still be writable): written in place instead.
    if (failure == ERROR_ACCESS_DENIED) return Replacement::NotAllowedHere;
    *error = failure;
    return Replacement::Failed;
  }
  // Flushed before the move: otherwise a crash soon after could leave the name on an empty file.
  failure = WriteAll(file, bytes);
  if (failure == 0 && !FlushFileBuffers(file)) failure = GetLastError();
  if (!CloseHandle(file) && failure == 0) failure = GetLastError();
  if (failure == 0 &&
      !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = GetLastError();
    DeleteFileW(temporary.c_str());
    // A folder that lets us add files but not replace them: written in place instead.
    if (failure == ERROR_ACCESS_DENIED) return Replacement::NotAllowedHere;
    *error = failure;
    return Replacement::Failed;
  }
  if (failure != 0) {
    DeleteFileW(temporary.c_str());
    *error = failure;
    return Replacement::Failed;
  }
  return Replacement::Done;
}

}  // namespace kit::win
