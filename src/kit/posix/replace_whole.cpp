// Replacing a regular file whole (POSIX): the new contents are written and flushed under a temporary name
// in the same folder, then renamed over the old file, so at every moment the name holds either the old
// file or the new one, complete. A full disk, a quota or an I/O error leaves the old file untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "posix/file_writing.h"

namespace kit::posix {
namespace {

// Room for the old name in the temporary one (".NAME.XXXXXX" must stay a valid name): longer names are cut.
constexpr std::size_t kNameRoom = 200;

// Makes the new file look like the old one: its owner first where we may (only root can give a file away,
// but a group of ours works for anyone; chown also clears set-id bits), then its mode.
void TakeOverOwnerAndMode(int fd, const struct stat& old_file) {
  if (::fchown(fd, old_file.st_uid, old_file.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old_file.st_gid) != 0) {
    // The new file stays ours; it is still the player's receipt in the player's folder.
  }
  [[maybe_unused]] const bool moded = ::fchmod(fd, old_file.st_mode & 07777) == 0;
}

// Flushes the folder so the rename itself survives a power cut. The receipt is already complete under
// its name whatever this gives, and some file systems refuse to flush a folder, so failures are ignored.
void FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  [[maybe_unused]] const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
}

}  // namespace

Replacement ReplaceWhole(const std::string& path, const struct stat& old_file, std::string_view bytes, int* error) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder_prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(folder_prefix.size());
  std::string temporary = folder_prefix + "." + name.substr(0, kNameRoom) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    // A folder that takes no new file (the file itself may still be writable): written in place instead.
    if (errno == EACCES || errno == EPERM) return Replacement::NotAllowedHere;
    *error = errno;
    return Replacement::Failed;
  }
  TakeOverOwnerAndMode(fd, old_file);
  // fsync before the rename: otherwise a crash soon after could leave the name on an empty file.
  int failure = WriteAll(fd, bytes);
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
    failure = errno;
    ::unlink(temporary.c_str());
    // A folder whose sticky bit keeps another user's file from being replaced: written in place instead.
    if (failure == EPERM || failure == EACCES) return Replacement::NotAllowedHere;
    *error = failure;
    return Replacement::Failed;
  }
  if (failure != 0) {
    ::unlink(temporary.c_str());
    *error = failure;
    return Replacement::Failed;
  }
  FlushFolder(folder_prefix.empty() ? std::string(".") : folder_prefix);
  return Replacement::Done;
}

}  // namespace kit::posix
