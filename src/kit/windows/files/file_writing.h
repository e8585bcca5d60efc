// The two ways the Windows file code writes a whole file (write_whole_file.cpp picks one per target).
// Paths are wide; each call gives 0 or the Windows error code of what failed.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace kit::win {

// Writes through whatever `path` names (a disk file, a device, a pipe), creating it when it does not
// exist. A failure leaves no partial file behind that looks complete: a file this call created is
// removed, a disk file it truncated is left empty. No sharing while writing: a file another program
// holds open is refused, not written around.
DWORD WriteInPlace(const std::wstring& path, std::string_view bytes);

enum class Replacement {
  Done,            // The new file stands under the old name.
  Failed,          // Nothing changed; `error` says why.
  NotAllowedHere,  // The folder takes no new file, or refuses the rename: nothing changed.
};

// Replaces the disk file `path` (whose attributes are `old_attributes`) with one holding `bytes`: written
// and flushed beside it under a temporary name with the old file's attributes, then moved over it in one
// step. Whatever fails, the temporary file goes and the old file stays as it was.
Replacement ReplaceWhole(const std::wstring& path, DWORD old_attributes, std::string_view bytes, DWORD* error);

// Writes every byte to `file`: 0, or the error of the write that failed.
DWORD WriteAll(HANDLE file, std::string_view bytes);

}  // namespace kit::win
