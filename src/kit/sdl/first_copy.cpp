// A second launch brings the running copy back instead of doing nothing visible: the copy holding the
// instance lock writes its X window id to a note beside the lock, and a second copy asks the window
// manager to activate that window (which also un-minimises it), as a task bar does.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sdl/sdl_backend.h"

// After the kit's headers: Xlib defines macros (None, Bool) that would clash with their names.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace kit::sdl {
namespace {

// O_NOFOLLOW: the note sits in a folder other users may share (/tmp without a runtime folder).
bool WriteNote(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  return close(fd) == 0 && written;
}

std::string ReadNote(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  char buffer[32];
  const ssize_t length = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  return length > 0 ? std::string(buffer, std::size_t(length)) : std::string();
}

}  // namespace

void NoteWindowForSecondCopy() {
  const std::string path = InstanceNotePath();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (path.empty() || TheWindow() == nullptr || !SDL_GetWindowWMInfo(TheWindow(), &info) ||
      info.subsystem != SDL_SYSWM_X11)
    return;
  WriteNote(path, std::to_string(static_cast<unsigned long>(info.info.x11.window)) + "\n");
}

void ForgetWindowNote() {
  const std::string path = InstanceNotePath();
  if (!path.empty()) unlink(path.c_str());
}

void ShowFirstCopy(const std::string& name_utf8) {
  const std::string note = ReadNote(InstanceNotePathFor(name_utf8));
  char* end = nullptr;
  const unsigned long id = std::strtoul(note.c_str(), &end, 10);
  if (id == 0 || end == note.c_str()) return;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  // A note left by a copy that died may name a window that no longer exists: X errors go nowhere.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const ::Window target = ::Window(id);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, target, &attributes)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // Asked for by the user (as a task bar does), so honoured.
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XMapRaised(display, target);  // Without a window manager: map a minimised window again and raise it.
  }
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace kit::sdl
