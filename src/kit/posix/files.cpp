// Writing a whole file at once (POSIX). An existing receipt is replaced whole or not at all: a plain file
// of its own (one link) in a folder we may create files in is written beside itself and renamed over.
// Anything else is written in place (write_in_place.cpp): a new file, a symbolic link (written through to
// its target), a pipe or device, a file with several links (the others must see the new contents), a
// folder that takes no new file. A failure is logged with the system's reason.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "backend_support.h"
#include "kit.h"
#include "posix/file_writing.h"
#include "save_path.h"

namespace kit {
namespace {

// Whether `path` names a plain file of its own that we may write, and then what it is. Opening it for
// writing (without truncating) asks the same permissions a write in place would; a symbolic link is
// not opened (O_NOFOLLOW), nor waited for.
bool IsReplaceable(const char* path, struct stat* info) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool replaceable = ::fstat(fd, info) == 0 && S_ISREG(info->st_mode) && info->st_nlink == 1;
  ::close(fd);
  return replaceable;
}

int Write(const char* path, std::string_view bytes) {
  struct stat old_file {};
  if (IsReplaceable(path, &old_file)) {
    int error = 0;
    switch (posix::ReplaceWhole(path, old_file, bytes, &error)) {
      case posix::Replacement::Done: return 0;
      case posix::Replacement::Failed: return error;
      case posix::Replacement::NotAllowedHere: break;
    }
  }
  return posix::WriteInPlace(path, bytes);
}

}  // namespace

bool WriteWholeFile(const char* path, std::string_view bytes) {
  if (path == nullptr || *path == '\0') {
    LogFileNotWritten("", "no path");
    return false;
  }
  const int error = Write(path, bytes);
  if (error != 0) LogFileNotWritten(path, std::strerror(error));
  return error == 0;
}

std::string_view PathSeparators() { return "/"; }

}  // namespace kit
