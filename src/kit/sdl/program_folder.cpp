// The folder holding the running program, where a plain build or an unpacked copy keeps img/ and sound/.
#include <unistd.h>

#include <string>
#include <vector>

#include "sdl/sdl_backend.h"

namespace kit::sdl {

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (std::size_t(length) < buffer.size()) {
      const std::string program(buffer.data(), std::size_t(length));
      const std::size_t slash = program.rfind('/');
      return slash == std::string::npos ? std::string() : program.substr(0, slash == 0 ? 1 : slash);
    }
    buffer.resize(buffer.size() * 2);  // Cut short: try again with room to spare.
  }
}

}  // namespace kit::sdl
