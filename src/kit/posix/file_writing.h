// The two ways the POSIX file code writes a whole file (files.cpp picks one per target).
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace kit::posix {

// Writes through whatever `path` names (a file, a symbolic link, a pipe, a device), creating it when it
// does not exist. 0, or the errno of what failed. A failure leaves no partial file behind that looks
// complete: a file this call created is removed, a regular file it truncated is left empty.
int WriteInPlace(const char* path, std::string_view bytes);

enum class Replacement {
  Done,            // The new file stands under the old name.
  Failed,          // Nothing changed; `error` says why.
  NotAllowedHere,  // The folder takes no new file, or refuses the rename: nothing changed.
};

// Replaces the regular file `path` (described by `old_file`) with one holding `bytes`: written and flushed
// beside it under a temporary name, given the old file's mode (and owner where we may), then renamed
// over it. Whatever fails, the temporary file goes and the old file stays as it was.
Replacement ReplaceWhole(const std::string& path, const struct stat& old_file, std::string_view bytes, int* error);

// Writes every byte to `fd`: 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);

}  // namespace kit::posix
