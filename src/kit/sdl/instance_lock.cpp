// One running copy per user: an exclusive flock on a per-user file named after the caption.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "sdl/sdl_backend.h"

namespace kit::sdl {
namespace {

int lock_fd = -1;
std::string lock_path;

std::string LockPath(const std::string& name_utf8) {
  std::string name = name_utf8.empty() ? std::string("kit") : name_utf8;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  if (runtime_dir != nullptr && runtime_dir[0] != '\0') {
    return std::string(runtime_dir) + "/" + name + ".lock";
  }
  // /tmp is shared by every user: the uid in the name keeps users apart.
  return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

}  // namespace

std::string InstanceNotePathFor(const std::string& name_utf8) { return LockPath(name_utf8) + ".window"; }

std::string InstanceNotePath() { return lock_fd >= 0 ? lock_path + ".window" : std::string(); }

LockResult TakeInstanceLock(const std::string& name_utf8) {
  const std::string path = LockPath(name_utf8);
  // O_CLOEXEC: a child process must not inherit the lock and keep it after the game exits.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return LockResult::Unavailable;
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return held ? LockResult::HeldElsewhere : LockResult::Unavailable;
  }
  lock_fd = fd;
  lock_path = path;
  return LockResult::Taken;
}

void ReleaseInstanceLock() {
  // The file stays: removing it would let a third copy lock a fresh file while a second still waits on the old one.
  if (lock_fd >= 0) {
    close(lock_fd);
    lock_fd = -1;
  }
}

}  // namespace kit::sdl
