// Writing a whole file in place (POSIX), for targets that are not a plain file of their own in a folder
// we may create files in. A failed write must not leave something that looks like a complete file: a
// file this call created is removed, and a regular file it truncated is left empty. Anything that is not
// a regular file (a device, a pipe) is never truncated or removed. A symbolic link whose target does not
// exist yet is followed and the target created, as a plain "create or truncate" open would; the link
// itself is never removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "posix/file_writing.h"

namespace kit::posix {
namespace {

// Takes back a failed write to a regular file: emptied, and gone if this call created it (`created` is
// the path of the file it created, empty when it opened one that was there).
void Discard(int fd, const char* path, const std::string& created) {
  [[maybe_unused]] const bool emptied = fd >= 0 ? ::ftruncate(fd, 0) == 0 : ::truncate(path, 0) == 0;
  if (!created.empty()) ::unlink(created.c_str());
}

// Where `path` leads when it is a chain of symbolic links ending at a name that does not exist: the
// file to create. Empty when it is no such chain (not a link, a link to something that exists, a loop).
std::string DanglingLinkTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) return hops > 0 && errno == ENOENT ? current : std::string();
    if (!S_ISLNK(info.st_mode)) return {};
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
    target.resize(static_cast<std::size_t>(length));
    if (target.front() != '/') {  // Relative to the folder holding the link.
      const std::size_t slash = current.find_last_of('/');
      if (slash != std::string::npos) target = current.substr(0, slash + 1) + target;
    }
    current = std::move(target);
  }
  return {};
}

}  // namespace

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int WriteInPlace(const char* path, std::string_view bytes) {
  // Creating exclusively first tells for certain whether the file is ours to remove on failure.
  // O_NONBLOCK only for the open: a pipe without a reader fails at once instead of holding the game.
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK;
  // (An exclusive create does not follow a symbolic link, so a dangling one is followed here by hand.)
  int fd = ::open(path, kFlags | O_CREAT | O_EXCL, 0666);
  int error = fd < 0 ? errno : 0;
  std::string created = fd >= 0 ? std::string(path) : std::string();
  if (fd < 0 && error == EEXIST) {
    fd = ::open(path, kFlags | O_TRUNC);
    error = fd < 0 ? errno : 0;
    if (fd < 0 && error == ENOENT) {
      const std::string target = DanglingLinkTarget(path);
      if (!target.empty()) {
        fd = ::open(target.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        error = fd < 0 ? errno : 0;
      }
      if (fd >= 0) created = target;
    }
  }
  if (fd < 0) return error;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // fsync surfaces errors that some file systems would otherwise only report later, while the file
  // can still be emptied through its descriptor.
  error = WriteAll(fd, bytes);
  if (error == 0 && regular && ::fsync(fd) != 0) error = errno;
  if (error != 0 && regular) Discard(fd, path, created);
  // The descriptor is released even when close fails.
  if (::close(fd) != 0 && error == 0) {
    error = errno;
    if (regular) Discard(-1, path, created);
  }
  return error;
}

}  // namespace kit::posix
