// Writing a whole file at once (POSIX). A failed write must not leave something that looks like a
// complete file: a file this call created is removed, and a regular file it truncated is left empty.
// Anything that is not a regular file (a device, a pipe) is never truncated or removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kit.h"
#include "save_path.h"

namespace kit {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Takes back a failed write to a regular file: emptied, and gone if it did not exist before.
void Discard(int fd, const char* path, bool created) {
  [[maybe_unused]] const bool emptied = fd >= 0 ? ::ftruncate(fd, 0) == 0 : ::truncate(path, 0) == 0;
  if (created) ::unlink(path);
}

}  // namespace

bool WriteWholeFile(const char* path, std::string_view bytes) {
  if (path == nullptr || *path == '\0') return false;
  // Creating exclusively first tells for certain whether the file is ours to remove on failure.
  // O_NONBLOCK only for the open: a pipe without a reader fails at once instead of holding the game.
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK;
  int fd = ::open(path, kFlags | O_CREAT | O_EXCL, 0666);
  const bool created = fd >= 0;
  if (!created && errno == EEXIST) fd = ::open(path, kFlags | O_TRUNC);
  if (fd < 0) return false;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // fsync surfaces errors that some file systems would otherwise only report later, while the file
  // can still be emptied through its descriptor.
  const bool written = WriteAll(fd, bytes) && (!regular || ::fsync(fd) == 0);
  if (!written && regular) Discard(fd, path, created);
  // The descriptor is released even when close fails.
  const bool closed = ::close(fd) == 0;
  if (written && !closed && regular) Discard(-1, path, created);
  return written && closed;
}

std::string_view PathSeparators() { return "/"; }

}  // namespace kit
